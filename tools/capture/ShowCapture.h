// Runs the show's life cycle off screen, one timer event at a time, so every
// frame can be written out exactly as the frame routine draws it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "shell/TavikHeadless.h"
#include "shell/TavikLifeCycle.h"
#include "tools/capture/Timeline.h"

namespace tavik::capture {

// The frames the show presents.
inline constexpr int32_t kFrameWidth = kScreenWidth;
inline constexpr int32_t kFrameHeight = kScreenHeight;

struct CaptureOptions {
  std::filesystem::path DataDir;  // where "Tavik.res" is; empty: the working folder
  bool LowMemory = false;
};

class ShowCapture {
 public:
  // Loads the archive and initialises the display. An archive failure ends
  // the process with the show's message and exit code 2.
  explicit ShowCapture(const CaptureOptions& options);
  // Destroys the form and finalises the display.
  ~ShowCapture();
  ShowCapture(const ShowCapture&) = delete;
  ShowCapture& operator=(const ShowCapture&) = delete;

  // One timer event: the clock grows by its lag, the place heard is its
  // position and row, the frame routine runs (the display can draw). In
  // low-memory mode every decode the frame requested has finished on return,
  // so the output does not depend on thread timing.
  void Run(const TimerEvent& event);
  // The frame presented last: kFrameWidth x kFrameHeight words 0x00RRGGBB.
  [[nodiscard]] std::span<const uint32_t> Frame() const { return FPlatform.Target.Frame; }
  // The sequencer's position in the last frame.
  [[nodiscard]] int32_t Position() const { return FShow.Form().View().Position; }
  [[nodiscard]] const TfrmTavik& Form() const { return FShow.Form(); }

 private:
  HeadlessPlatform FPlatform;
  TavikLifeCycle FShow;
};

}  // namespace tavik::capture
