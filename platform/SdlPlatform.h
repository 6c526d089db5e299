// The SDL platform the show runs on: start menu, loading window, the main
// window with its display control and frame timer, message boxes, the
// cursor, the process exit, and the message loop that drives the main form.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "shell/FrameTimer.h"
#include "platform/SdlDisplay.h"
#include "platform/TavikCommandLine.h"
#include "platform/TavikDialog.h"
#include "platform/TavikLoad.h"
#include "shell/TavikLifeCycle.h"
#include "shell/TavikPlatform.h"
#include "system/System.h"

struct SDL_Window;

namespace tavik {

// True when SDL's video driver has no screen (the dummy or the off-screen
// driver): nothing shown there can be seen or answered.
[[nodiscard]] bool ScreenlessVideoDriver();

// The virtual key code of an SDL key (letters upper case, Escape 27, Return
// 13, arrows 37 to 40, F1 112 ...); 0 for keys without one.
[[nodiscard]] int32_t VirtualKeyFromSdl(int32_t sdlKeycode);

struct SdlPlatformOptions {
  // Asked once by the start menu for its low-memory pre-set.
  std::function<uint64_t()> TotalPhysicalMemory = sys::TotalPhysicalMemory;
  // Answers from the command line; with any, the start menu is not shown.
  StartAnswers Answers;
  // Sees every frame of the start menu and the loading window before it is
  // shown, and every display frame (tests and screenshots).
  DialogFrameHook OnFrame;
  // Runs after each timer event of the message loop with the number of
  // events so far.
  std::function<void(int64_t)> OnTimerEvent;
};

class SdlPlatform final : public TavikPlatform, public MessageLoop {
 public:
  // SDL's video and events must be initialised; music plays the song.
  explicit SdlPlatform(TavikMusic& music, SdlPlatformOptions options = {});
  ~SdlPlatform() override;
  SdlPlatform(const SdlPlatform&) = delete;
  SdlPlatform& operator=(const SdlPlatform&) = delete;

  bool RunStartMenu(bool& lowMemory) override;
  void ShowLoadingWindow() override;
  void SetLoadingMax(int32_t max) override;
  void StepLoading(std::string_view text) override;
  void CloseLoadingWindow() override;

  // ShowMainWindow and CloseMainWindow below.
  void ShowMainForm() override { ShowMainWindow(); }
  void ReleaseMainForm() override { CloseMainWindow(); }
  void SetFullScreen(bool fullScreen) override;
  void ShowCursor(bool show) override;
  void SetClientSize(int32_t width, int32_t height) override;
  int32_t DisplayWidth() const override { return kDisplayWidth; }
  int32_t DisplayHeight() const override { return kDisplayHeight; }
  int32_t DisplayBitCount() const override { return kDisplayBitCount; }
  PresentTarget* DisplayHandle() override { return &FDisplay; }
  bool CanDraw() const override;
  // Starts counting from zero when enabled.
  void EnableTimer(bool enabled) override;

  // Both show SDL's simple message box where a display can show one; the
  // text also goes to standard error as one line.
  void ShowMessage(std::string_view text) override;
  void ShowErrorBox(std::string_view text) override;
  // Shuts SDL down, flushes the output streams and ends the process.
  [[noreturn]] void Halt(int32_t exitCode) override;
  TavikMusic& Music() override { return FMusic; }
  // The main window's title; the notice over the display's frames.
  void SetCaption(std::string_view text) override;
  void ShowNotice(std::string_view text) override { FDisplay.SetNotice(text); }
  // The catch-up's gauge over the frame shown last, in the main window (no
  // other window, so the keyboard stays with the show), once the catch-up
  // has lasted long enough to be seen, and a few times a second from then
  // on; the window's events are fetched meanwhile and wait in the queue.
  void ShowCatchUp(std::string_view label, int32_t done, int32_t total) override;
  void EndCatchUp() override;
  // The strip over the bottom of the frames, as the notice is.
  void ShowStrip(const TTimelineStrip* strip) override;
  // How many times a catch-up's gauge was shown since the start.
  [[nodiscard]] int64_t CatchUpGaugesShown() const { return FCatchUpGauges; }

  // Creates and shows the main window as FormCreate left it: a fixed-size
  // client area captioned "Tavik", or full screen on the desktop's own mode
  // (no mode switch; the picture is scaled to fit). False when no window
  // can be made; the display's surface creation then fails.
  bool ShowMainWindow();
  // Runs until the form is closed (Escape through the form, the close box,
  // the end of the show): events go to the form, and whenever at least 1 ms
  // has passed while the timer is enabled and the application active, a
  // timer event. With no input focus no timer events run. A press of the
  // mouse's left button over the picture goes to the form in the picture's
  // pixels.
  void RunMessageLoop(MainFormEvents& form) override;
  // Releases the display and destroys the main window.
  void CloseMainWindow();

  [[nodiscard]] SDL_Window* MainWindow() const { return FMainWindow; }
  [[nodiscard]] const SdlDisplay& Display() const { return FDisplay; }
  [[nodiscard]] bool FullScreen() const { return FFullScreen; }
  [[nodiscard]] bool CursorShown() const { return FCursorShown; }
  // The loading gauge: of the open window, or as the last one closed.
  [[nodiscard]] LoadingGauge LastLoadingGauge() const;

  static constexpr int32_t kDisplayWidth = kScreenWidth;
  static constexpr int32_t kDisplayHeight = kScreenHeight;
  static constexpr int32_t kDisplayBitCount = kScreenBitCount;

 private:
  void ShowBox(uint32_t flags, const char* caption, std::string_view text);

  TavikMusic& FMusic;
  SdlPlatformOptions FOptions;
  std::unique_ptr<TfrmTavikLoad> FLoadingWindow;
  LoadingGauge FClosedGauge;
  SDL_Window* FMainWindow = nullptr;
  SdlDisplay FDisplay;
  bool FFullScreen = false;
  bool FLowMemory = false;  // the start menu's answer
  bool FCursorShown = true;
  int32_t FClientWidth = kDisplayWidth;
  int32_t FClientHeight = kDisplayHeight;
  FrameTimer FTimer;
  FrameTimer::Clock::time_point FCatchUpStart;
  FrameTimer::Clock::time_point FCatchUpShown;
  bool FCatchUpVisible = false;
  int64_t FCatchUpGauges = 0;
};

}  // namespace tavik
