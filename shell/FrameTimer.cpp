#include "shell/FrameTimer.h"

#include <algorithm>
#include <limits>

namespace tavik {

void FrameTimer::Enable(TimePoint now) {
  FEnabled = true;
  FLast = now;
  FCarry = Duration::zero();
}

void FrameTimer::Disable() { FEnabled = false; }

void FrameTimer::SetActive(bool active, TimePoint now) {
  if (active == FActive) return;
  if (!active) {
    // Bank the active time since the last event so it is not lost with the
    // inactive stretch that follows.
    FCarry = Elapsed(now);
  }
  FActive = active;
  FLast = now;
}

FrameTimer::Duration FrameTimer::Elapsed(TimePoint now) const {
  // A clock that stepped back counts as no time at all: elapsed times are
  // never negative.
  return std::max(now - FLast, Duration::zero()) + FCarry;
}

int32_t FrameTimer::Poll(TimePoint now) {
  if (!Running()) return 0;
  const Duration elapsed = Elapsed(now);
  if (elapsed < kInterval) return 0;
  const auto whole = elapsed / kInterval;
  FLast = now;
  constexpr auto kMaxLag = std::numeric_limits<int32_t>::max();
  if (whole > kMaxLag) {
    // Only after weeks without an event; the excess is dropped rather than
    // wrapped into a negative count.
    FCarry = Duration::zero();
    return kMaxLag;
  }
  FCarry = elapsed - whole * kInterval;
  return static_cast<int32_t>(whole);
}

FrameTimer::Duration FrameTimer::UntilDue(TimePoint now) const {
  return std::max(kInterval - Elapsed(now), Duration::zero());
}

}  // namespace tavik
