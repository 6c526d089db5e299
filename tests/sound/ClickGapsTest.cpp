#include "tests/sound/ClickGaps.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tavik::soundcheck {
namespace {

constexpr double kRate = 48000;
constexpr double kRowMs = 120;

// A recording of clicks one row apart, with silence inserted (a gap) or
// frames cut out (a loss) before the click numbered at; a low hum under
// everything, as a path with some noise gives.
std::vector<int16_t> Recording(int clicks, int at, int shiftFrames, int16_t loudness) {
  const int row = static_cast<int>(kRowMs * kRate / 1000);
  std::vector<int16_t> frames(static_cast<size_t>((clicks + 2) * row), 0);
  for (size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<int16_t>(i % 100 < 50 ? 40 : -40);
  int start = 500;
  for (int k = 0; k < clicks; ++k) {
    if (k == at) start += shiftFrames;
    // A 5 ms burst: the onset must not be taken again inside it.
    for (int i = 0; i < 240; ++i)
      frames[static_cast<size_t>(start + i)] = static_cast<int16_t>((i / 12) % 2 == 0 ? loudness : -loudness);
    start += row;
  }
  return frames;
}

TEST(ClickGaps, FindsGapsAndLossesOfTheStream) {
  struct Case {
    const char* what;
    int shiftFrames;
    int16_t loudness;
    size_t gaps, losses;
    double slipMs;
  };
  const Case cases[] = {
      {"steady, loud", 0, 30000, 0, 0, 0},
      {"steady, quiet: the threshold follows the level", 0, 900, 0, 0, 0},
      {"within the tolerance", 48, 30000, 0, 0, 0},
      {"a 50 ms gap", 2400, 30000, 1, 0, 50},
      {"a 3 ms gap", 144, 30000, 1, 0, 3},
      {"10 ms lost by the recording", -480, 30000, 0, 1, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<int16_t> frames = Recording(20, 10, c.shiftFrames, c.loudness);
    const ClickReading reading = ReadClicks(frames, kRate, kRowMs);
    EXPECT_EQ(reading.Onsets.size(), 20u);
    ASSERT_EQ(reading.Gaps.size(), c.gaps);
    ASSERT_EQ(reading.Losses.size(), c.losses);
    if (c.gaps + c.losses != 0) {
      const Slip& slip = c.gaps != 0 ? reading.Gaps[0] : reading.Losses[0];
      EXPECT_NEAR(slip.Ms, c.slipMs, 0.05);
      EXPECT_NEAR(slip.AtSeconds, (500 + 10 * 5760 + c.shiftFrames) / kRate, 1e-6);
    }
  }
}

TEST(ClickGaps, SilenceHoldsNoClicks) {
  const std::vector<int16_t> silence(48000, 0);
  EXPECT_TRUE(ReadClicks(silence, kRate, kRowMs).Onsets.empty());
}

}  // namespace
}  // namespace tavik::soundcheck
