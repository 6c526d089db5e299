// The choice of presentation path, kept apart because it speaks to the X
// server directly and X11's headers define macros (None, Bool, Status) that
// collide with ordinary names elsewhere.
#include <SDL.h>
#include <SDL_syswm.h>

#ifdef SDL_VIDEO_DRIVER_X11
#include <X11/Xlib.h>
#endif

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/PresentPath.h"

namespace tavik {

namespace {

#ifdef SDL_VIDEO_DRIVER_X11
// An X server renders OpenGL in hardware when it offers direct rendering to
// its clients (DRI3 or DRI2 on Mesa's drivers, NV-GLX on NVIDIA's). A virtual
// X server has GLX but neither, so Mesa falls back to its software
// rasteriser there.
bool X11RendersInHardware(Display* display) {
  for (const char* extension : {"DRI3", "DRI2", "NV-GLX"}) {
    int opcode = 0;
    int firstEvent = 0;
    int firstError = 0;
    if (XQueryExtension(display, extension, &opcode, &firstEvent, &firstError)) return true;
  }
  return false;
}
#endif

bool OpenGlInHardware(SDL_Window* window) {
  // Mesa's own switch for software rendering, set by whoever runs us.
  const char* forced = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  if (forced != nullptr && std::strcmp(forced, "") != 0 && std::strcmp(forced, "0") != 0) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE) return false;
  switch (info.subsystem) {
#ifdef SDL_VIDEO_DRIVER_X11
    case SDL_SYSWM_X11:
      return X11RendersInHardware(info.info.x11.display);
#endif
    case SDL_SYSWM_UNKNOWN:
      return false;
    default:
      // Windows, Wayland, the console's kernel mode setting and the other
      // desktops composite on the graphics card themselves.
      return true;
  }
}

}  // namespace

PresentPath ChoosePresentPath(SDL_Window* window, bool lowMemory) {
  if (lowMemory || window == nullptr) return PresentPath::Software;
  return OpenGlInHardware(window) ? PresentPath::Accelerated : PresentPath::Software;
}

void KeepWindowSurfacesInSoftware() { SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0"); }

}  // namespace tavik
