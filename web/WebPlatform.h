// The platform the show runs on in a web page. The program runs in a
// dedicated worker (program.js), so nothing it computes holds up the page;
// the page (page.js) lays out the start menu, the loading window, message
// boxes and the canvas, and this class speaks to it by messages.
//
// Nothing here waits for the page: the start menu is asked before the
// program starts (the page shows it with the texts the module gives, see
// WebFacts) and its answer is handed in with the start, as the desktop
// program takes the answers from its command line; the loading steps are
// told to the page, which paints them on its own thread while the loading
// goes on.
//
// The worker drives the frame timer from the display's refresh (TimerTick);
// the program never waits in a loop of its own.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "shell/FrameTimer.h"
#include "shell/TavikPlatform.h"

namespace tavik::web {

// The start menu's answer as the page hands it in: one bit per question.
inline constexpr int32_t kAnswerFullScreen = 1;
inline constexpr int32_t kAnswerLowMemory = 2;

// The page's canvas. Frames arrive as words 0x00RRGGBB and are handed to
// the page in the canvas's byte order (red, green, blue, opaque alpha).
class CanvasTarget final : public PresentTarget {
 public:
  int32_t CreateSurface(int32_t width, int32_t height, int32_t bitCount) override;
  bool PresentFrame(const uint32_t* pixels) override;
  [[nodiscard]] bool Ready() const { return !FRgba.empty(); }

 private:
  std::vector<uint32_t> FRgba;
};

// Words 0x00RRGGBB to canvas pixels: bytes red, green, blue, 0xFF.
void ToCanvasOrder(const uint32_t* words, uint32_t* rgba, std::size_t count);

class WebPlatform final : public TavikPlatform {
 public:
  // answers: the start menu's answer (kAnswer* bits).
  WebPlatform(TavikMusic& music, int32_t answers) : FMusic(music), FAnswers(answers) {}

  bool RunStartMenu(bool& lowMemory) override;
  void ShowLoadingWindow() override;
  void SetLoadingMax(int32_t max) override;
  void StepLoading(std::string_view text) override;
  void CloseLoadingWindow() override;

  // The canvas is on the page from the start and stays.
  void ShowMainForm() override {}
  void ReleaseMainForm() override {}
  // The page asked for full screen itself, inside the click on "Ok" (a
  // browser grants it only there).
  void SetFullScreen(bool fullScreen) override { FFullScreen = fullScreen; }
  void ShowCursor(bool show) override;
  // The canvas has the show's size and the page scales it.
  void SetClientSize(int32_t, int32_t) override {}
  int32_t DisplayWidth() const override;
  int32_t DisplayHeight() const override;
  int32_t DisplayBitCount() const override { return 32; }
  PresentTarget* DisplayHandle() override { return &FCanvas; }
  // False while the page is hidden.
  bool CanDraw() const override { return FCanvas.Ready() && FTimer.Active(); }
  void EnableTimer(bool enabled) override;

  // A dialog on the page, captioned "Tavik" or "Error"; the program goes on
  // while it is shown (a halt follows every message the show gives).
  void ShowMessage(std::string_view text) override;
  void ShowErrorBox(std::string_view text) override;
  // Tells the page and unwinds the program.
  [[noreturn]] void Halt(int32_t exitCode) override;
  TavikMusic& Music() override { return FMusic; }

  // The frame timer, ticked by the display's refresh: stopped while the
  // page is hidden. TimerTick gives the LagCount due now, or 0.
  void SetActive(bool active);
  [[nodiscard]] int32_t TimerTick();
  [[nodiscard]] bool FullScreen() const { return FFullScreen; }

 private:
  TavikMusic& FMusic;
  const int32_t FAnswers;
  CanvasTarget FCanvas;
  FrameTimer FTimer;
  bool FFullScreen = false;
};

}  // namespace tavik::web
