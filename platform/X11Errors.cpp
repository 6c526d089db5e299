#include "platform/X11Errors.h"

#include <SDL.h>

#ifdef SDL_VIDEO_DRIVER_X11
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#endif

namespace tavik {

#ifdef SDL_VIDEO_DRIVER_X11

namespace {

// Xlib keeps one handler for the whole process, a plain function.
XErrorHandler PreviousHandler = nullptr;

int LetLateWakeupsPass(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
  return PreviousHandler != nullptr ? PreviousHandler(display, error) : 0;
}

}  // namespace

void TolerateLateWakeups() {
  if (PreviousHandler != nullptr) return;
  PreviousHandler = XSetErrorHandler(LetLateWakeupsPass);
}

#else

void TolerateLateWakeups() {}

#endif

}  // namespace tavik
