// The frame timer's LagCount arithmetic, on a hand-set clock.
#include "shell/FrameTimer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace tavik {
namespace {

using namespace std::chrono_literals;
using TimePoint = FrameTimer::TimePoint;

const TimePoint kStart = TimePoint{} + 1h;

TEST(FrameTimer, NothingDueBeforeOneMillisecondOrBeforeEnable) {
  FrameTimer timer;
  EXPECT_EQ(timer.Poll(kStart + 5ms), 0) << "not enabled";
  timer.Enable(kStart);
  EXPECT_EQ(timer.Poll(kStart + 999us), 0);
  EXPECT_EQ(timer.UntilDue(kStart + 999us), 1us);
  EXPECT_EQ(timer.Poll(kStart + 1ms), 1);
  EXPECT_EQ(timer.UntilDue(kStart + 1ms), 1ms);
}

TEST(FrameTimer, FractionsAreCarriedSoTheClockKeepsStepWithTheWallClock) {
  // Events every 1.7 ms for 10 seconds: truncating each one would lose 41%
  // of the time; with the carry the counts add up to the wall clock.
  FrameTimer timer;
  timer.Enable(kStart);
  int64_t total = 0;
  TimePoint now = kStart;
  std::vector<int32_t> first;
  for (int i = 0; i < 5882; ++i) {
    now += 1700us;
    const int32_t lag = timer.Poll(now);
    ASSERT_GE(lag, 1);
    if (first.size() < 4) first.push_back(lag);
    total += lag;
  }
  EXPECT_EQ(first, (std::vector<int32_t>{1, 2, 2, 1})) << "1.7, 3.4, 5.1, 6.8 ms";
  const auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(now - kStart).count();
  EXPECT_EQ(total, wall);
}

TEST(FrameTimer, LongFrameGivesItsWholeLagAndKeepsTheRest) {
  FrameTimer timer;
  timer.Enable(kStart);
  EXPECT_EQ(timer.Poll(kStart + 16'600us), 16);
  EXPECT_EQ(timer.Poll(kStart + 17'000us), 1) << "0.6 carried + 0.4 new";
  EXPECT_EQ(timer.Poll(kStart + 17'500us), 0);
}

TEST(FrameTimer, InactiveTimeNeverReachesLagCount) {
  FrameTimer timer;
  timer.Enable(kStart);
  EXPECT_EQ(timer.Poll(kStart + 10ms), 10);
  // 2.5 ms of active time, then 5 s in the background.
  timer.SetActive(false, kStart + 12'500us);
  EXPECT_EQ(timer.Poll(kStart + 3s), 0) << "no events while inactive";
  EXPECT_FALSE(timer.Running());
  timer.SetActive(true, kStart + 5s);
  // The count restarts at re-activation; the 2.5 ms before are kept.
  EXPECT_EQ(timer.Poll(kStart + 5s + 1ms), 3);
  EXPECT_EQ(timer.Poll(kStart + 5s + 2ms), 1) << "0.5 carried + 1";
}

TEST(FrameTimer, EnableStartsFromZeroWhateverCameBefore) {
  FrameTimer timer;
  timer.Enable(kStart);
  EXPECT_EQ(timer.Poll(kStart + 1500us), 1);
  timer.Disable();
  EXPECT_EQ(timer.Poll(kStart + 10s), 0);
  timer.Enable(kStart + 20s);
  EXPECT_EQ(timer.Poll(kStart + 20s + 1ms), 1) << "no carry, no time from before";
}

TEST(FrameTimer, ClockSteppingBackCountsAsNoTime) {
  FrameTimer timer;
  timer.Enable(kStart);
  EXPECT_EQ(timer.Poll(kStart - 5ms), 0);
  EXPECT_EQ(timer.Poll(kStart + 2ms), 2);
}

}  // namespace
}  // namespace tavik
