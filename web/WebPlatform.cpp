/*
 * Connects the show to its web page: calls for loading steps, messages, cursor and halting pass
 * through small JavaScript stubs to the page's services, and no answer is read back. A frame goes
 * from PresentFrame through ToCanvasOrder into the canvas target's own buffer, and from there to
 * the page. CreateSurface has to succeed first, since that buffer's being non-empty marks the
 * canvas as ready. The frame timer is driven from outside through TimerTick.
 */
#include "web/WebPlatform.h"

#include <emscripten.h>

#include <string>

#include "showscript/TavikScript.h"

namespace tavik::web {

namespace {

// The page's services (program.js, Services); each posts a message to the
// page and returns at once.
EM_JS(void, PageShowLoading, (const char* text), { Module.page.ShowLoading(UTF8ToString(text)); });
EM_JS(void, PageSetLoadingMax, (int max), { Module.page.SetLoadingMax(max); });
EM_JS(void, PageStepLoading, (const char* text), { Module.page.StepLoading(UTF8ToString(text)); });
EM_JS(void, PageCloseLoading, (), { Module.page.CloseLoading(); });
EM_JS(void, PageShowCursor, (int show), { Module.page.ShowCursor(show !== 0); });
// The subarray is a view of the program's memory, not a copy; the pointer serves as a byte index
// into HEAPU8.
EM_JS(void, PagePresent, (const uint8_t* rgba, int bytes), { Module.page.Present(HEAPU8.subarray(rgba, rgba + bytes)); });
EM_JS(void, PageShowMessage, (const char* caption, const char* text), {
  Module.page.ShowMessage(UTF8ToString(caption), UTF8ToString(text));
});
EM_JS(void, PageHalt, (int exitCode), { Module.page.Halt(exitCode); });

// A surface the canvas cannot show.
constexpr int32_t kSurfaceBadGeometry = 22;

}  // namespace

void ToCanvasOrder(const uint32_t* words, uint32_t* rgba, std::size_t count) {
  // Little-endian words: 0x00RRGGBB is the bytes B, G, R, 0 and the canvas
  // wants R, G, B, A, that is the word 0xAABBGGRR.
  for (std::size_t i = 0; i < count; ++i) {
    const uint32_t p = words[i];
    // For example 0x00112233 becomes 0xFF332211, stored as the bytes 11 22 33 FF. Green keeps its
    // place while red and blue swap.
    rgba[i] = 0xFF000000u | (p & 0x0000FF00u) | (p >> 16 & 0xFFu) | (p & 0xFFu) << 16;
  }
}

int32_t CanvasTarget::CreateSurface(int32_t width, int32_t height, int32_t bitCount) {
  // A refused size leaves an earlier surface as it was.
  if (width != kScreenWidth || height != kScreenHeight || bitCount != 32) return kSurfaceBadGeometry;
  FRgba.assign(static_cast<std::size_t>(width) * height, 0xFF000000u);
  return 0;
}

bool CanvasTarget::PresentFrame(const uint32_t* pixels) {
  if (FRgba.empty()) return false;
  // The count comes from the surface, so pixels must hold at least width * height words.
  ToCanvasOrder(pixels, FRgba.data(), FRgba.size());
  PagePresent(reinterpret_cast<const uint8_t*>(FRgba.data()), static_cast<int>(FRgba.size() * sizeof(uint32_t)));
  return true;
}

bool WebPlatform::RunStartMenu(bool& lowMemory) {
  // Answers of 2, for example, set lowMemory and return false for full screen.
  lowMemory = (FAnswers & kAnswerLowMemory) != 0;
  return (FAnswers & kAnswerFullScreen) != 0;
}

// The std::string copy supplies the terminating zero that UTF8ToString reads up to and a
// string_view does not promise.
void WebPlatform::ShowLoadingWindow() { PageShowLoading(std::string(loading::kLoadingText).c_str()); }

void WebPlatform::SetLoadingMax(int32_t max) { PageSetLoadingMax(max); }

void WebPlatform::StepLoading(std::string_view text) { PageStepLoading(std::string(text).c_str()); }

void WebPlatform::CloseLoadingWindow() { PageCloseLoading(); }

void WebPlatform::ShowCursor(bool show) { PageShowCursor(show ? 1 : 0); }

int32_t WebPlatform::DisplayWidth() const { return kScreenWidth; }

int32_t WebPlatform::DisplayHeight() const { return kScreenHeight; }

void WebPlatform::ShowMessage(std::string_view text) {
  PageShowMessage(kApplicationTitle, std::string(text).c_str());
}

void WebPlatform::ShowErrorBox(std::string_view text) { PageShowMessage("Error", std::string(text).c_str()); }

void WebPlatform::Halt(int32_t exitCode) {
  // The page is told first, because the forced exit does not return.
  PageHalt(exitCode);
  emscripten_force_exit(exitCode);
  __builtin_unreachable();
}

void WebPlatform::EnableTimer(bool enabled) {
  if (enabled) {
    FTimer.Enable(FrameTimer::Clock::now());
  } else {
    FTimer.Disable();
  }
}

void WebPlatform::SetActive(bool active) { FTimer.SetActive(active, FrameTimer::Clock::now()); }

int32_t WebPlatform::TimerTick() { return FTimer.Poll(FrameTimer::Clock::now()); }

}  // namespace tavik::web
