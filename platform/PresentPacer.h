// Keeps the display from presenting faster than the screen refreshes.
//
// With vsync the renderer's present waits for the vertical blank by itself.
// The software renderer does not wait, and some vsync-capable drivers (a
// virtual X server, a compositor that ignores the swap interval) return at
// once too: the frame timer fires every millisecond, so without pacing the
// show would draw thousands of frames a second and keep a core busy. The
// pacer then lays the presents on a grid one refresh period apart.
#pragma once

#include <chrono>
#include <cstdint>

namespace tavik {

class PresentPacer {
 public:
  using Clock = std::chrono::steady_clock;
  using Duration = Clock::duration;
  using TimePoint = Clock::time_point;

  // Presents that come back faster than half a period this many times in a
  // row show that the claimed vsync does not wait.
  static constexpr int32_t kFastPresentsForNoVsync = 8;

  // refreshPeriod: one frame of the display; vsyncClaimed: the renderer says
  // its present waits for the vertical blank.
  PresentPacer(Duration refreshPeriod, bool vsyncClaimed);

  // The moment to present the next frame at (now, when no wait is needed).
  [[nodiscard]] TimePoint PresentAt(TimePoint now) const;
  // Tells the pacer that a present returned at now.
  void Presented(TimePoint now);

  [[nodiscard]] bool SelfPacing() const { return FSelfPacing; }
  [[nodiscard]] Duration Period() const { return FPeriod; }

  // The period of a display refreshing refreshHz times a second; 60 Hz when
  // the display does not say (0 or less).
  [[nodiscard]] static Duration PeriodOf(int32_t refreshHz);

 private:
  Duration FPeriod;
  bool FSelfPacing;
  bool FHavePresented = false;
  TimePoint FLastPresent{};
  TimePoint FNextSlot{};
  int32_t FFastPresents = 0;
};

}  // namespace tavik
