// The present pacing, on a hand-set clock.
#include "platform/PresentPacer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

namespace tavik {
namespace {

using namespace std::chrono_literals;
using TimePoint = PresentPacer::TimePoint;

const TimePoint kStart = TimePoint{} + 1h;

constexpr auto kPeriod = 16'666'666ns;

TEST(PresentPacer, WithoutVsyncPresentsLieOnARefreshGrid) {
  PresentPacer pacer(kPeriod, /*vsyncClaimed=*/false);
  EXPECT_TRUE(pacer.SelfPacing());
  EXPECT_EQ(pacer.PresentAt(kStart), kStart) << "the first frame waits for nothing";
  pacer.Presented(kStart);
  // A frame that is ready 1 ms later waits for its slot.
  EXPECT_EQ(pacer.PresentAt(kStart + 1ms), kStart + kPeriod);
  // Waking 0.3 ms late does not move the grid.
  pacer.Presented(kStart + kPeriod + 300us);
  EXPECT_EQ(pacer.PresentAt(kStart + kPeriod + 2ms), kStart + 2 * kPeriod);
  pacer.Presented(kStart + 2 * kPeriod);
  // A frame far too late presents at once and starts a new grid, no burst.
  const TimePoint late = kStart + 10 * kPeriod;
  EXPECT_EQ(pacer.PresentAt(late), late);
  pacer.Presented(late);
  EXPECT_EQ(pacer.PresentAt(late + 1ms), late + kPeriod);
}

TEST(PresentPacer, ATimerRunningEveryMillisecondIsHeldToTheRefreshRate) {
  PresentPacer pacer(kPeriod, false);
  TimePoint now = kStart;
  int presents = 0;
  while (now < kStart + 1s) {
    now = pacer.PresentAt(now + 1ms);  // a frame's work, then the wait
    pacer.Presented(now);
    ++presents;
  }
  EXPECT_GE(presents, 59);
  EXPECT_LE(presents, 61);
}

TEST(PresentPacer, TrustsVsyncThatWaitsAndTakesOverWhenItDoesNot) {
  PresentPacer waits(kPeriod, true);
  TimePoint now = kStart;
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(waits.PresentAt(now), now);
    now += kPeriod;  // the present blocked until the vertical blank
    waits.Presented(now);
  }
  EXPECT_FALSE(waits.SelfPacing());

  PresentPacer returnsAtOnce(kPeriod, true);
  now = kStart;
  for (int i = 0; i <= PresentPacer::kFastPresentsForNoVsync; ++i) {
    EXPECT_EQ(returnsAtOnce.PresentAt(now), now) << i;
    now += 1ms;
    returnsAtOnce.Presented(now);
  }
  EXPECT_TRUE(returnsAtOnce.SelfPacing());
  EXPECT_EQ(returnsAtOnce.PresentAt(now + 1ms), now + kPeriod);
}

TEST(PresentPacer, UnknownRefreshRateCountsAsSixtyHertz) {
  EXPECT_EQ(PresentPacer::PeriodOf(0), PresentPacer::PeriodOf(60));
  EXPECT_EQ(PresentPacer::PeriodOf(144), std::chrono::nanoseconds(1'000'000'000 / 144));
}

}  // namespace
}  // namespace tavik
