#include "platform/PresentPacer.h"

#include <algorithm>

namespace tavik {

PresentPacer::PresentPacer(Duration refreshPeriod, bool vsyncClaimed)
    : FPeriod(refreshPeriod), FSelfPacing(!vsyncClaimed) {}

PresentPacer::Duration PresentPacer::PeriodOf(int32_t refreshHz) {
  const int64_t hz = refreshHz > 0 ? refreshHz : 60;
  return std::chrono::duration_cast<Duration>(std::chrono::nanoseconds(1'000'000'000 / hz));
}

PresentPacer::TimePoint PresentPacer::PresentAt(TimePoint now) const {
  if (!FSelfPacing || !FHavePresented) return now;
  return std::max(now, FNextSlot);
}

void PresentPacer::Presented(TimePoint now) {
  if (!FSelfPacing && FHavePresented) {
    FFastPresents = now - FLastPresent < FPeriod / 2 ? FFastPresents + 1 : 0;
    if (FFastPresents >= kFastPresentsForNoVsync) {
      FSelfPacing = true;
      FNextSlot = now;
    }
  }
  if (FSelfPacing) {
    // The next slot follows the previous one, so waking a little late does
    // not stretch every frame; a frame later than its slot starts a new grid
    // instead of bursting to catch up.
    FNextSlot = FHavePresented ? FNextSlot + FPeriod : now + FPeriod;
    if (FNextSlot <= now) FNextSlot = now + FPeriod;
  }
  FHavePresented = true;
  FLastPresent = now;
}

}  // namespace tavik
