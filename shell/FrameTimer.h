// The frame timer's clock arithmetic, apart from SDL so it can be driven by
// a hand-set clock: when the next timer event is due and what LagCount it
// carries.
#pragma once

#include <chrono>
#include <cstdint>

namespace tavik {

// LagCount is the whole milliseconds elapsed since the previous event, at
// least 1. The fraction of a millisecond left over is carried into the next
// event: dropping it every event would let the frame clock fall behind the
// wall clock (and the music) by a few percent at a few hundred events a
// second.
//
// The timer runs only while the application is active. Time spent inactive
// never reaches LagCount: on re-activation the count restarts from that
// moment. The active time before the deactivation is kept.
class FrameTimer {
 public:
  using Clock = std::chrono::steady_clock;
  using Duration = Clock::duration;
  using TimePoint = Clock::time_point;

  static constexpr Duration kInterval = std::chrono::milliseconds(1);

  // Starts counting from now with nothing carried.
  void Enable(TimePoint now);
  void Disable();
  void SetActive(bool active, TimePoint now);

  [[nodiscard]] bool Enabled() const { return FEnabled; }
  [[nodiscard]] bool Active() const { return FActive; }
  // True when Poll can return an event without a change of state first.
  [[nodiscard]] bool Running() const { return FEnabled && FActive; }

  // The LagCount of the event due at now, or 0 when none is due (less than
  // one interval elapsed, or the timer is not running).
  [[nodiscard]] int32_t Poll(TimePoint now);
  // Time left until the next event is due (zero when one is due now).
  // Meaningful only while Running().
  [[nodiscard]] Duration UntilDue(TimePoint now) const;

 private:
  [[nodiscard]] Duration Elapsed(TimePoint now) const;

  bool FEnabled = false;
  bool FActive = true;
  TimePoint FLast{};
  // Counted time not yet handed out as whole intervals.
  Duration FCarry{0};
};

}  // namespace tavik
