#include "platform/TavikProgram.h"

#include <SDL.h>

#include <cstdio>

#include "platform/X11Errors.h"
#include "platform/sound/MidasPlayer.h"
#include "shell/TavikLifeCycle.h"

namespace tavik {

int RunTavik(const TavikRunOptions& options) {
  // Ctrl+C in the terminal ends the process the ordinary way instead of
  // arriving as a quit message (which the start menu would take for "Ok").
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  TolerateLateWakeups();
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    // No display at all: the screen cannot be made, so the screen's code.
    std::fprintf(stderr, "Cannot start SDL video: %s\n", SDL_GetError());
    return kExitScreenFailed;
  }
  // Without any display SDL falls back to its off-screen driver, where the
  // start menu would wait for an answer nobody can give. Only a driver
  // chosen on purpose (the tests choose the dummy one) may have no screen.
  if (ScreenlessVideoDriver() && SDL_getenv("SDL_VIDEODRIVER") == nullptr) {
    std::fprintf(stderr, "No display: cannot open a window\n");
    SDL_Quit();
    return kExitScreenFailed;
  }
  {
    // A preview's moves and pause must be heard within a frame or two, which
    // the show's deeper buffer (held against a busy machine) would delay.
    const int32_t deviceFrames =
        options.Show.Preview ? SoundOptions::kQuickDeviceFrames : SoundOptions::kShowDeviceFrames;
    MidasPlayer music(SoundOptions{.DeviceFrames = deviceFrames, .AudioOffsetMs = options.AudioOffsetMs});
    SdlPlatform platform(music, options.Platform);
    TavikLifeCycle show(platform, options.DataDir, options.Show);
    show.Run(platform);
  }
  SDL_Quit();
  return 0;
}

}  // namespace tavik
