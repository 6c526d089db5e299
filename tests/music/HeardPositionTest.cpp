// The heard-position bookkeeping, driven by a fake device clock and a fake
// song: no audio device, no threads.
#include "music/HeardPosition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "music/SongMixer.h"

namespace tavik {
namespace {

// One frame per millisecond keeps the arithmetic readable.
constexpr int32_t kRate = 1000;
constexpr int64_t kMs = 1000;  // clock units (microseconds) per millisecond

struct FakeClock {
  int64_t Now = 0;
  MicrosecondClock Clock() {
    return [this] { return Now; };
  }
};

// A song whose row advances every `framesPerRow` frames through 4-row
// patterns. Renders a ramp so the test can see which frames went where.
class FakeSong : public SongSource {
 public:
  explicit FakeSong(int64_t framesPerRow, int64_t endFrame = -1)
      : FFramesPerRow(framesPerRow), FEndFrame(endFrame) {}

  static SongPlace At(int64_t frame, int64_t framesPerRow) {
    const int32_t rows = static_cast<int32_t>(frame / framesPerRow);
    return SongPlace{rows / 4, rows % 4};
  }
  SongPlace Place() override { return At(FFrame, FFramesPerRow); }
  size_t Render(std::span<float> out) override {
    size_t frames = out.size() / 2;
    if (FEndFrame >= 0) frames = static_cast<size_t>(std::clamp<int64_t>(FEndFrame - FFrame, 0, frames));
    for (size_t i = 0; i < frames; ++i) {
      out[2 * i] = out[2 * i + 1] = static_cast<float>(FFrame + static_cast<int64_t>(i));
    }
    FFrame += static_cast<int64_t>(frames);
    return frames;
  }
  int64_t FFrame = 0;

 private:
  int64_t FFramesPerRow;
  int64_t FEndFrame;
};

// Device buffer 512 frames; the song moves a row every 100 frames; the
// device asks for 512 frames per callback.
class HeardPositionTest : public ::testing::Test {
 protected:
  void Callback() {
    std::vector<float> buffer(512 * 2);
    MixSong(FSong, FHeard, buffer);
  }
  FakeClock FClock;
  FakeSong FSong{100};
  HeardPosition FHeard{kRate, 512, FClock.Clock()};
};

TEST_F(HeardPositionTest, FollowsTheDeviceClockNotTheMixer) {
  FHeard.Restart(FSong.Place());
  EXPECT_EQ(FHeard.Heard().Frame, 0);
  EXPECT_EQ(FHeard.Heard().Place, (SongPlace{0, 0}));

  Callback();  // t = 0: frames 0..511 handed over, the mixer is at frame 512
  ASSERT_EQ(FSong.Place(), (SongPlace{1, 1}));

  // {time in ms, frame heard, place of the 256-frame block holding it}.
  // Blocks start at 0 (row 0) and 256 (row 2); frame 512 belongs to the next
  // callback and is not handed over until it runs.
  struct Case {
    int64_t Ms;
    int64_t Frame;
    SongPlace Place;
  };
  const Case beforeSecond[] = {
      {0, 0, {0, 0}},
      {255, 255, {0, 0}},
      {256, 256, {0, 2}},
      {511, 511, {0, 2}},
      {700, 511, {0, 2}},  // the device starves: never ahead of what it has
  };
  for (const Case& c : beforeSecond) {
    FClock.Now = c.Ms * kMs;
    const HeardPosition::Point p = FHeard.Heard();
    EXPECT_EQ(p.Frame, c.Frame) << c.Ms << " ms";
    EXPECT_EQ(p.Place, c.Place) << c.Ms << " ms";
  }

  Callback();  // t = 700: late; frames 512..1023 handed over
  const Case afterSecond[] = {
      {700, 512, {1, 1}},   // 512 = row 5 = order 1 row 1
      {1000, 812, {1, 3}},  // block 768 began at row 7
      {2000, 1023, {1, 3}},
  };
  for (const Case& c : afterSecond) {
    FClock.Now = c.Ms * kMs;
    const HeardPosition::Point p = FHeard.Heard();
    EXPECT_EQ(p.Frame, c.Frame) << c.Ms << " ms";
    EXPECT_EQ(p.Place, c.Place) << c.Ms << " ms";
  }
}

TEST_F(HeardPositionTest, NeverMovesBackwards) {
  FHeard.Restart(FSong.Place());
  FClock.Now = 5000 * kMs;
  Callback();
  FClock.Now += 400 * kMs;
  EXPECT_EQ(FHeard.Heard().Frame, 400);
  // A clock that steps back, or a hand over stamped later than the query's
  // reading, must not replay what was already reported.
  FClock.Now -= 300 * kMs;
  EXPECT_EQ(FHeard.Heard().Frame, 400);
  EXPECT_EQ(FHeard.Heard().Place, (SongPlace{0, 2}));
}

TEST_F(HeardPositionTest, RestartForgetsThePreviousSong) {
  FHeard.Restart(FSong.Place());
  Callback();
  FClock.Now = 400 * kMs;
  EXPECT_EQ(FHeard.Heard().Frame, 400);

  FSong.FFrame = 0;
  FHeard.Restart(SongPlace{});
  EXPECT_EQ(FHeard.Heard().Frame, 0);
  EXPECT_EQ(FHeard.Heard().Place, (SongPlace{0, 0}));
}

TEST_F(HeardPositionTest, AtLooksUpAnyFrameAndLeavesTheEstimateAlone) {
  FHeard.Restart(FSong.Place());
  Callback();
  Callback();  // both at t = 0: blocks of 256 frames begin at rows 0, 2, 5 and 7
  const std::pair<int64_t, SongPlace> cases[] = {
      {0, {0, 0}}, {255, {0, 0}}, {256, {0, 2}}, {600, {1, 1}}, {5000, {1, 3}},
  };
  for (const auto& [frame, place] : cases) EXPECT_EQ(FHeard.At(frame).Place, place) << frame;
  // Asking for a later frame does not carry the device's estimate along.
  FClock.Now = 100 * kMs;
  EXPECT_EQ(FHeard.Heard().Frame, 1024 - 512 + 100);
}

// A front end with an audio clock of its own (the web page) estimates the
// frame itself; the estimate goes through the same rule as the device's.
TEST_F(HeardPositionTest, AnEstimateFromElsewhereKeepsTheSameRule) {
  FHeard.Restart(FSong.Place());
  EXPECT_EQ(FHeard.LastHeard().Frame, 0);
  Callback();
  const std::pair<int64_t, int64_t> estimates[] = {
      {300, 300},   // as estimated
      {200, 300},   // a clock that steps back: stays
      {5000, 511},  // past what was handed over: the last frame handed
      {400, 511},
  };
  for (const auto& [estimate, frame] : estimates) EXPECT_EQ(FHeard.HeardAt(estimate).Frame, frame) << estimate;
  EXPECT_EQ(FHeard.LastHeard().Frame, 511);
  EXPECT_EQ(FHeard.LastHeard().Place, (SongPlace{0, 2}));  // the block from frame 256
  // The device clock goes on from there, never back behind it.
  FClock.Now = 0;
  EXPECT_EQ(FHeard.Heard().Frame, 511);
}

// An output slower than the device reports: the place is the one played
// that long before; a negative offset looks ahead, but no further than the
// frames handed over.
TEST_F(HeardPositionTest, AnAudioOffsetLooksUpThePlaceThatMuchEarlier) {
  FHeard.Restart(FSong.Place());
  Callback();
  Callback();  // both at t = 0: blocks of 256 frames begin at rows 0, 2, 5 and 7
  FClock.Now = 400 * kMs;  // the device plays frame 1024 - 512 + 400 = 912
  struct Case {
    int32_t OffsetMs;
    int64_t Frame;
    SongPlace Place;
  };
  const Case cases[] = {
      {0, 912, {1, 3}}, {200, 712, {1, 1}}, {900, 12, {0, 0}}, {1000, -88, {0, 0}},
      {-100, 1012, {1, 3}}, {-500, 1023, {1, 3}},
  };
  for (const Case& c : cases) {
    FHeard.SetAudioOffset(c.OffsetMs);
    const HeardPosition::Point p = FHeard.Heard();
    EXPECT_EQ(p.Frame, c.Frame) << c.OffsetMs << " ms";
    EXPECT_EQ(p.Place, c.Place) << c.OffsetMs << " ms";
  }
  // A restart keeps the offset: the pictures hold at the start until the
  // listener hears it.
  FHeard.SetAudioOffset(300);
  FHeard.Restart(SongPlace{5, 6});
  EXPECT_EQ(FHeard.Heard().Place, (SongPlace{5, 6}));
}

TEST_F(HeardPositionTest, MixPassesTheSongThroughAndPadsItsEndWithSilence) {
  FakeSong shortSong(100, 300);
  FHeard.Restart(shortSong.Place());
  std::vector<float> buffer(512 * 2, -1.0f);
  MixSong(shortSong, FHeard, buffer);
  for (size_t frame = 0; frame < 512; ++frame) {
    const float expected = frame < 300 ? static_cast<float>(frame) : 0.0f;
    ASSERT_EQ(buffer[2 * frame], expected) << frame;
    ASSERT_EQ(buffer[2 * frame + 1], expected) << frame;
  }
}

TEST(FramesToTime, IsExactFromOneFrameToDaysOfSound) {
  using std::chrono::nanoseconds;
  EXPECT_EQ(FramesToTime(0, 48000), nanoseconds(0));
  EXPECT_EQ(FramesToTime(1, 48000), nanoseconds(20'833));  // truncated
  EXPECT_EQ(FramesToTime(1024, 48000), nanoseconds(21'333'333));
  EXPECT_EQ(FramesToTime(int64_t{48000} * 3600 * 60 + 1024, 48000),
            std::chrono::hours(60) + nanoseconds(21'333'333));
  EXPECT_EQ(FramesToTime(int64_t{192000} * 86400 * 30, 192000), std::chrono::hours(24 * 30));
}

TEST(HeardPosition, AnswersWithTheOldestBlockWhenTheDeviceLagsPastTheHistory) {
  FakeClock clock;
  // A device buffer longer than the history: 1000 blocks of 1 frame each.
  HeardPosition heard(kRate, 1000, clock.Clock());
  heard.Restart(SongPlace{});
  for (int32_t i = 0; i < 1000; ++i) heard.Record(SongPlace{0, i}, 1);
  heard.Handed();
  clock.Now = 10 * kMs;
  const HeardPosition::Point p = heard.Heard();
  EXPECT_EQ(p.Frame, 10);
  EXPECT_EQ(p.Place.Row, 1000 - HeardPosition::kHistory);
}

}  // namespace
}  // namespace tavik
