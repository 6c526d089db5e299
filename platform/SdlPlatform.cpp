#include "platform/SdlPlatform.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "platform/NoticeText.h"
#include "platform/TavikStartMenu.h"

namespace tavik {

bool ScreenlessVideoDriver() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver != nullptr &&
         (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0);
}

int32_t VirtualKeyFromSdl(int32_t sdlKeycode) {
  if (sdlKeycode >= SDLK_a && sdlKeycode <= SDLK_z) return sdlKeycode - SDLK_a + 'A';
  if (sdlKeycode >= SDLK_0 && sdlKeycode <= SDLK_9) return sdlKeycode;
  if (sdlKeycode >= SDLK_F1 && sdlKeycode <= SDLK_F12) return sdlKeycode - SDLK_F1 + 112;
  switch (sdlKeycode) {
    case SDLK_ESCAPE: return 27;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return 13;
    case SDLK_SPACE: return 32;
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return 9;
    case SDLK_LEFT: return 37;
    case SDLK_UP: return 38;
    case SDLK_RIGHT: return 39;
    case SDLK_DOWN: return 40;
    case SDLK_INSERT: return 45;
    case SDLK_DELETE: return 46;
    case SDLK_HOME: return 36;
    case SDLK_END: return 35;
    case SDLK_PAGEUP: return 33;
    case SDLK_PAGEDOWN: return 34;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return 16;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return 17;
    case SDLK_LALT:
    case SDLK_RALT: return 18;
    default: return 0;
  }
}

SdlPlatform::SdlPlatform(TavikMusic& music, SdlPlatformOptions options)
    : FMusic(music), FOptions(std::move(options)) {
  FDisplay.FrameHook = FOptions.OnFrame;
}

SdlPlatform::~SdlPlatform() {
  FLoadingWindow.reset();
  CloseMainWindow();
}

bool SdlPlatform::RunStartMenu(bool& lowMemory) {
  const uint64_t memory = FOptions.TotalPhysicalMemory ? FOptions.TotalPhysicalMemory() : 0;
  const StartAnswers& given = FOptions.Answers;
  if (given.Any()) {
    // The menu's own pre-sets for what was not given: item 0, full screen,
    // and the low-memory box as the machine's memory ticks it.
    lowMemory = given.LowMemory.value_or(LowMemoryPreset(memory));
    FLowMemory = lowMemory;
    return given.FullScreen.value_or(true);
  }
  const bool fullScreen = tavik::RunStartMenu(lowMemory, memory, FOptions.OnFrame);
  FLowMemory = lowMemory;
  return fullScreen;
}

void SdlPlatform::ShowLoadingWindow() {
  FLoadingWindow.reset();
  FLoadingWindow = std::make_unique<TfrmTavikLoad>(FOptions.OnFrame);
}

void SdlPlatform::SetLoadingMax(int32_t max) {
  if (FLoadingWindow) FLoadingWindow->SetMax(max);
}

void SdlPlatform::StepLoading(std::string_view text) {
  if (FLoadingWindow) FLoadingWindow->Step(text);
}

void SdlPlatform::CloseLoadingWindow() {
  if (!FLoadingWindow) return;
  FClosedGauge = FLoadingWindow->Gauge();
  FLoadingWindow.reset();
}

namespace {

// A catch-up shorter than this passes without a gauge; a longer one
// redraws it this often.
constexpr auto kCatchUpUnseen = std::chrono::milliseconds(150);
constexpr auto kCatchUpRedraw = std::chrono::milliseconds(80);
// The gauge's width and its distance from the picture's bottom.
constexpr int32_t kCatchUpGaugeWidth = 320;
constexpr int32_t kCatchUpGaugeMargin = 48;

}  // namespace

void SdlPlatform::ShowCatchUp(std::string_view label, int32_t done, int32_t total) {
  const auto now = FrameTimer::Clock::now();
  if (done == 0) {
    FCatchUpStart = now;
    FCatchUpVisible = false;
    FDisplay.HoldFrame();
  }
  // The window manager (if any) sees a window that answers.
  SDL_PumpEvents();
  if (!CanDraw() || now - FCatchUpStart < kCatchUpUnseen) return;
  if (FCatchUpVisible && now - FCatchUpShown < kCatchUpRedraw && done < total) return;
  const int32_t percent = total > 0 ? done * 100 / total : 0;
  NoticePicture gauge = RenderGauge(std::string(label) + "  " + std::to_string(percent) + "%", done, total,
                                    kCatchUpGaugeWidth);
  const int32_t x = (kDisplayWidth - gauge.Width) / 2;
  const int32_t y = kDisplayHeight - kCatchUpGaugeMargin - gauge.Height;
  FDisplay.SetLayer(SdlDisplay::TLayer::Gauge, std::move(gauge), x, y);
  FDisplay.PresentHeld();
  FCatchUpVisible = true;
  FCatchUpShown = FrameTimer::Clock::now();
  ++FCatchUpGauges;
}

void SdlPlatform::EndCatchUp() {
  FDisplay.SetLayer(SdlDisplay::TLayer::Gauge, {}, 0, 0);
  FDisplay.DropHeldFrame();
  FCatchUpVisible = false;
}

void SdlPlatform::ShowStrip(const TTimelineStrip* strip) {
  if (strip == nullptr) {
    FDisplay.SetLayer(SdlDisplay::TLayer::Strip, {}, 0, 0);
  } else {
    FDisplay.SetLayer(SdlDisplay::TLayer::Strip, RenderStrip(*strip), 0, strip::kTop);
  }
}

LoadingGauge SdlPlatform::LastLoadingGauge() const {
  return FLoadingWindow ? FLoadingWindow->Gauge() : FClosedGauge;
}

void SdlPlatform::SetFullScreen(bool fullScreen) {
  FFullScreen = fullScreen;
  if (FMainWindow == nullptr) return;
  SDL_SetWindowFullscreen(FMainWindow, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  if (!fullScreen) SDL_SetWindowSize(FMainWindow, FClientWidth, FClientHeight);
}

void SdlPlatform::ShowCursor(bool show) {
  FCursorShown = show;
  SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

void SdlPlatform::SetClientSize(int32_t width, int32_t height) {
  FClientWidth = width;
  FClientHeight = height;
  // In full screen the window covers the desktop and the picture is scaled.
  if (FMainWindow != nullptr && !FFullScreen) SDL_SetWindowSize(FMainWindow, width, height);
}

void SdlPlatform::EnableTimer(bool enabled) {
  if (enabled) {
    FTimer.Enable(FrameTimer::Clock::now());
  } else {
    FTimer.Disable();
  }
}

bool SdlPlatform::CanDraw() const {
  if (FMainWindow == nullptr || !FDisplay.SurfaceReady()) return false;
  return (SDL_GetWindowFlags(FMainWindow) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) == 0;
}

void SdlPlatform::SetCaption(std::string_view text) {
  if (FMainWindow == nullptr) return;
  SDL_SetWindowTitle(FMainWindow, text.empty() ? kApplicationTitle : std::string(text).c_str());
}

void SdlPlatform::ShowBox(uint32_t flags, const char* caption, std::string_view text) {
  const std::string line(text);
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  // No screen to show a box on (and SDL would otherwise try to open one on
  // whatever X display is around).
  if (ScreenlessVideoDriver()) return;
  SDL_ShowSimpleMessageBox(flags, caption, line.c_str(), FMainWindow);
}

void SdlPlatform::ShowMessage(std::string_view text) {
  ShowBox(SDL_MESSAGEBOX_INFORMATION, kApplicationTitle, text);
}

void SdlPlatform::ShowErrorBox(std::string_view text) {
  ShowBox(SDL_MESSAGEBOX_ERROR, "Error", text);
}

void SdlPlatform::Halt(int32_t exitCode) {
  // Nothing is cleaned up beyond what SDL needs to give the sound card and
  // the screen back; the remaining memory goes with the process.
  SDL_Quit();
  std::fflush(nullptr);
  std::exit(exitCode);
}

bool SdlPlatform::ShowMainWindow() {
  if (FMainWindow != nullptr) return true;
  uint32_t flags = SDL_WINDOW_SHOWN;
  int x = SDL_WINDOWPOS_CENTERED;
  int y = SDL_WINDOWPOS_CENTERED;
  int width = FClientWidth;
  int height = FClientHeight;
  SDL_Rect desktop{};
  if (FFullScreen && SDL_GetDisplayBounds(0, &desktop) == 0) {
    // Borderless and already the desktop's size: an X server without a
    // window manager ignores the full-screen request, and the window must
    // still cover the screen there.
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS;
    x = desktop.x;
    y = desktop.y;
    width = desktop.w;
    height = desktop.h;
  } else if (FFullScreen) {
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  }
  FMainWindow = SDL_CreateWindow(kApplicationTitle, x, y, width, height, flags);
  if (FMainWindow == nullptr) {
    std::fprintf(stderr, "Cannot create the main window: %s\n", SDL_GetError());
    return false;
  }
  FDisplay.Attach(FMainWindow);
  FDisplay.SetPath(ChoosePresentPath(FMainWindow, FLowMemory));
  // SDL gives the blank cursor only to the windows that exist when the
  // cursor is hidden, so hide it again now that this one exists.
  if (!FCursorShown) {
    SDL_ShowCursor(SDL_ENABLE);
    SDL_ShowCursor(SDL_DISABLE);
  }
  return true;
}

void SdlPlatform::CloseMainWindow() {
  FDisplay.Attach(nullptr);
  if (FMainWindow != nullptr) SDL_DestroyWindow(FMainWindow);
  FMainWindow = nullptr;
}

void SdlPlatform::RunMessageLoop(MainFormEvents& form) {
  using Clock = FrameTimer::Clock;
  const uint32_t mainId = FMainWindow != nullptr ? SDL_GetWindowID(FMainWindow) : 0;
  int64_t timerEvents = 0;

  const auto handle = [&](const SDL_Event& event) {
    switch (event.type) {
      case SDL_QUIT:
        form.Close();
        break;
      case SDL_WINDOWEVENT:
        // Stray events of the forms that came before belong to nobody now.
        if (event.window.windowID != mainId) break;
        switch (event.window.event) {
          case SDL_WINDOWEVENT_CLOSE:
            form.Close();
            break;
          case SDL_WINDOWEVENT_FOCUS_GAINED:
            FTimer.SetActive(true, Clock::now());
            break;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            FTimer.SetActive(false, Clock::now());
            break;
          default:
            break;
        }
        break;
      case SDL_KEYDOWN:
        if (event.key.windowID != mainId && event.key.windowID != 0) break;
        form.KeyDown(VirtualKeyFromSdl(event.key.keysym.sym));
        break;
      case SDL_MOUSEBUTTONDOWN: {
        if (event.button.windowID != mainId || event.button.button != SDL_BUTTON_LEFT) break;
        int32_t x = 0;
        int32_t y = 0;
        if (FDisplay.PictureAt(event.button.x, event.button.y, x, y)) form.MouseDown(x, y);
        break;
      }
      default:
        break;
    }
  };

  // A quit message left over from a form closed by its close box (SDL adds
  // one when the last window is closed) is not meant for the main form.
  SDL_FlushEvent(SDL_QUIT);
  SDL_Event event;
  while (!form.Closed()) {
    while (!form.Closed() && SDL_PollEvent(&event) != 0) handle(event);
    if (form.Closed()) break;
    const auto now = Clock::now();
    if (const int32_t lag = FTimer.Poll(now); lag > 0) {
      form.TimerEvent(lag);
      ++timerEvents;
      if (FOptions.OnTimerEvent) FOptions.OnTimerEvent(timerEvents);
      continue;
    }
    // Nothing due: sleep until the next timer event or the next message,
    // and without focus (or with the timer off) until a message comes.
    if (FTimer.Running()) {
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(FTimer.UntilDue(now));
      SDL_WaitEventTimeout(nullptr, static_cast<int>(std::max<int64_t>(1, wait.count())));
    } else {
      SDL_WaitEvent(nullptr);
    }
  }
}

}  // namespace tavik
