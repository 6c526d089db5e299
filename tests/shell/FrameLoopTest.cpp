// The frame routine: clock, music lag, dispatch, the object overlay, the
// end of the show.
#include "tests/shell/ShowFixture.h"

namespace tavik::testing {
namespace {

using FrameLoop = ShowFixture;

// The scenes' place is the music status less four rows, borrowing 64 rows from the position
// before: 7/2 becomes 6/62 and 1/0 becomes 0/60. Position 0 has nothing to borrow from, so its row
// goes negative instead, and 0/0 is seen as 0/-4.
TEST_F(FrameLoop, FollowsTheMusicFourRowsLate) {
  struct Case {
    int32_t position, row;        // the music status
    int32_t seenPosition, seenRow;  // what the scenes see
  };
  const Case cases[] = {
      {7, 2, 6, 62},  {0, 2, 0, -2}, {0, 0, 0, -4}, {0, 4, 0, 0},
      {1, 0, 0, 60},  {5, 4, 5, 0},  {3, 63, 3, 59}, {34, 3, 33, 63},
  };
  for (const Case& c : cases) {
    FPlatform.MusicScript.SetNext(c.position, c.row);
    const SongPlace seen = FForm->SyncToMusic();
    EXPECT_EQ(seen.Order, c.seenPosition) << "status " << c.position << "/" << c.row;
    EXPECT_EQ(seen.Row, c.seenRow) << "status " << c.position << "/" << c.row;
  }
}

// Positions 14 and 20 hide the object from row 48 on. The cases 15/48 and 21/50 pin that down to
// these two positions, not to late rows in general.
TEST_F(FrameLoop, ObjectOverlayFromPositionTenExceptTheFullPictureRows) {
  struct Case {
    int32_t position, row;
    bool shown;
  };
  const Case cases[] = {
      {0, 0, false},  {9, 63, false}, {10, 0, true},   {14, 47, true}, {14, 48, false},
      {14, 63, false}, {15, 48, true}, {20, 47, true}, {20, 48, false}, {21, 50, true},
      {34, 0, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(script::ObjectShown(c.position, script::CueAt(c.position, c.row)), c.shown)
        << c.position << "/" << c.row;
  }
}

TEST_F(FrameLoop, TurnsTheObjectWithTheClock) {
  Frame(1000, 10, 10);
  EXPECT_EQ(View().ObjectAngle, 16000);
  // At 16 units a millisecond, 1000 ms give 16000, and 2250 ms give 36000, which wraps to 0.
  Frame(1250, 10, 11);
  EXPECT_EQ(View().ObjectAngle, 0);  // a full turn every 2250 ms

  // Rows 48 to 63 of position 14 leave the angle alone.
  Frame(1000, 10, 12);
  ASSERT_EQ(View().ObjectAngle, 16000);
  // The scenes see status row 56 as row 52, inside the resting rows. An angle still turning would
  // gain 160 in these 10 ms.
  Frame(10, 14, 52 + 4);
  EXPECT_EQ(View().ObjectAngle, 16000);
}

TEST_F(FrameLoop, ClockRunsOnWhileTheDisplayCannotDraw) {
  // One drawn frame comes first, so the counters below are compared with a show already under way.
  Frame(5, 0, 10);
  const int32_t asked = FPlatform.MusicScript.Asked;
  const int32_t presents = FPlatform.Target.Presents;

  FPlatform.Drawable = false;
  Frame(100, 2, 10);
  Frame(100, 2, 11);
  // The two frames that could not draw still count: 5 + 100 + 100.
  EXPECT_EQ(View().Time, 205);
  EXPECT_EQ(FPlatform.MusicScript.Asked, asked) << "no music read";
  EXPECT_EQ(FPlatform.Target.Presents, presents) << "nothing presented";
  EXPECT_EQ(View().Position, 0) << "nothing followed";

  FPlatform.Drawable = true;
  Frame(1, 2, 12);
  EXPECT_EQ(View().Position, 2);
  EXPECT_EQ(FPlatform.Target.Presents, presents + 1);
}

TEST_F(FrameLoop, PositionThirtyFourClosesTheFormAndStillPresents) {
  SetPicture(31, MakePicture(0x00123456, 2340));
  Frame(10, 33, 30);
  EXPECT_FALSE(FForm->Closed());
  const std::vector<uint32_t> before = FPlatform.Target.Frame;
  const int32_t presents = FPlatform.Target.Presents;

  // Status row 4 is the first that the scenes see as position 34. At row 3 they would still be at
  // 33/63 and the form would stay open.
  Frame(10, 34, 4);
  EXPECT_TRUE(FForm->Closed());
  EXPECT_EQ(FPlatform.Target.Presents, presents + 1);
  // No scene drew: the previous picture is presented again.
  EXPECT_EQ(FPlatform.Target.Frame, before);
}

TEST_F(FrameLoop, PositionsOutsideTheShowKeepThePreviousFrame) {
  SetPicture(31, MakePicture(0x00ABCDEF, 2340));
  Frame(10, 30, 10);
  ASSERT_EQ(Pixel(5, 5), 0x00ABCDEFu);
  // Position 40 neither draws nor closes the form, so the pixel from position 30 must survive.
  Frame(10, 40, 10);
  EXPECT_EQ(Pixel(5, 5), 0x00ABCDEFu);
  EXPECT_FALSE(FForm->Closed());
}

TEST_F(FrameLoop, EscapeClosesAndOtherKeysDoNot) {
  FShow->KeyDown('A');
  FShow->KeyDown(13);
  EXPECT_FALSE(FForm->Closed());
  FShow->KeyDown(kKeyEscape);
  EXPECT_TRUE(FForm->Closed());
}

// The limit is exclusive: 65 * 1048576 = 68157440 bytes no longer counts as low. The 16 GiB case
// needs the full 64 bits, since 2^34 cut down to 32 bits would be 0 and count as low.
TEST(StartMenu, PresetsLowMemoryBelowSixtyFiveMebibytes) {
  EXPECT_TRUE(LowMemoryPreset(68'157'439));
  EXPECT_FALSE(LowMemoryPreset(68'157'440));
  EXPECT_TRUE(LowMemoryPreset(0));
  EXPECT_FALSE(LowMemoryPreset(uint64_t{16} << 30));
}

}  // namespace
}  // namespace tavik::testing
