// The operations the main form needs of the system it runs on: the start
// menu, the loading window, the window with its display control and frame
// timer, dialogs, the process exit and the music. The SDL layer (platform/)
// implements them for the show, the web page (web/) for the browser; tests
// and the capture program implement them headless.
#pragma once

#include <cstdint>
#include <string_view>

#include "assets/TavikAssets.h"
#include "music/TavikMusic.h"
#include "screen/zelDIB.h"
#include "shell/TimelineStrip.h"

namespace tavik {

// True when a machine with this much physical memory should start in
// low-memory mode: below 65 MiB, that is (bytes >> 20) < 65.
[[nodiscard]] constexpr bool LowMemoryPreset(uint64_t totalPhysicalBytes) {
  return (totalPhysicalBytes >> 20) < 65;
}

// Exit codes of a failed start. A failing sound library ends the program
// with 3 itself (the music layer cannot reach the platform).
inline constexpr int32_t kExitScreenFailed = 1;
inline constexpr int32_t kExitArchiveFailed = 2;
// A place to start at that the song never reaches: a wrong argument
// (sysexits' EX_USAGE, as every wrong argument).
inline constexpr int32_t kExitStartPlaceMissing = 64;

// The words every platform shows: the caption of its windows, the start
// menu's and the loading window's.
inline constexpr const char* kApplicationTitle = "Tavik";
namespace startmenu {
inline constexpr std::string_view kFullScreenItem = "Full screen (32 bit truecolor only!)";
inline constexpr std::string_view kWindowItem = "In window (32/24/16 bit modes)";
inline constexpr std::string_view kLowMemoryText = "low memory usage (at 64 Mb)";
inline constexpr std::string_view kOkText = "Ok";
// " Finale version", 47 blanks, "1 aug 2000": 72 characters.
inline constexpr std::string_view kVersionText =
    " Finale version                                               1 aug 2000";
static_assert(kVersionText.size() == 72);
}  // namespace startmenu
namespace loading {
inline constexpr std::string_view kLoadingText = "Loading communism...";
}  // namespace loading

class TavikPlatform : public LoadingProgress {
 public:
  ~TavikPlatform() override = default;

  // The start menu, shown modally. Pre-sets the low-memory box from the
  // machine's memory (LowMemoryPreset), returns true when "Full screen" is
  // chosen, and sets lowMemory to the box's state. Closing it by its close
  // box counts as "Ok".
  virtual bool RunStartMenu(bool& lowMemory) = 0;

  // The loading window. StepLoading (from LoadingProgress) raises the gauge
  // by one and lets the window repaint.
  virtual void ShowLoadingWindow() = 0;
  virtual void SetLoadingMax(int32_t max) = 0;
  virtual void CloseLoadingWindow() = 0;

  // The main window and its display control. Full screen: no border, the
  // desktop's mode, picture scaled with its aspect kept. Window: fixed
  // single border, 640 x 480 client area. The window is shown once the form
  // is created (the display initialises as it is first shown) and released
  // once the display is finalised.
  virtual void ShowMainForm() = 0;
  virtual void ReleaseMainForm() = 0;
  virtual void SetFullScreen(bool fullScreen) = 0;
  virtual void ShowCursor(bool show) = 0;
  virtual void SetClientSize(int32_t width, int32_t height) = 0;
  virtual int32_t DisplayWidth() const = 0;
  virtual int32_t DisplayHeight() const = 0;
  virtual int32_t DisplayBitCount() const = 0;
  // The window frames are presented in (the screen buffer's target).
  virtual PresentTarget* DisplayHandle() = 0;
  // True while the display is initialised and its surface usable (false
  // while the window is minimised or hidden).
  virtual bool CanDraw() const = 0;
  // The frame timer: while enabled and the application is active, timer
  // events reach the form (TavikLifeCycle) whenever at least 1 ms passed.
  virtual void EnableTimer(bool enabled) = 0;

  // A modal message dialog captioned with the application's title.
  virtual void ShowMessage(std::string_view text) = 0;
  // A modal error box captioned "Error".
  virtual void ShowErrorBox(std::string_view text) = 0;
  // Ends the process with this exit code.
  [[noreturn]] virtual void Halt(int32_t exitCode) = 0;

  virtual TavikMusic& Music() = 0;

  // A preview's words on the main window: its caption (the application's
  // title when empty), and a notice drawn over the frames (none when
  // empty), outside the show's own pixels. A platform without a preview
  // shows neither.
  virtual void SetCaption(std::string_view) {}
  virtual void ShowNotice(std::string_view) {}

  // The gauge of a catch-up: the show playing its way to a place off
  // screen, `done` of `total` steps so far (0 first, total last), then
  // EndCatchUp. A platform that can draw over its show's frames shows it
  // there, over the frame shown last, and opens no other window; these
  // defaults use the loading window.
  virtual void ShowCatchUp(std::string_view label, int32_t done, int32_t total) {
    if (done == 0) {
      ShowLoadingWindow();
      SetLoadingMax(total);
    } else {
      StepLoading(label);
    }
  }
  virtual void EndCatchUp() { CloseLoadingWindow(); }
  // A preview's timeline strip over the bottom of the frames, outside the
  // show's own pixels as the notice is (none: null). A platform without a
  // preview shows none.
  virtual void ShowStrip(const TTimelineStrip*) {}
};

}  // namespace tavik
