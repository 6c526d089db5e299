#include "tests/sound/SyncOffsets.h"

#include <gtest/gtest.h>

namespace tavik::soundcheck {
namespace {

TEST(SyncOffsets, TheClickedRowsWhereTheShowCutsFollowTheScript) {
  struct Case {
    int32_t Position, Row;
    bool Cuts;
  };
  const Case cases[] = {
      {8, 0, true},   {8, 8, false},  {8, 16, true},  {9, 48, true},   // a new picture every quarter, fading between
      {10, 0, true},  {10, 8, false}, {11, 32, true},                  // the white flash at each half
      {12, 8, true},  {12, 48, true}, {12, 56, false},                 // the beat pulse, then the turn to red
      {13, 16, true}, {13, 8, false}, {13, 0, false},                  // red flashes over the dots, the first on red
      {4, 0, false},  {2, 0, false},  {34, 0, false}, {40, 0, false},  // scrolls, fades, the end and beyond
  };
  for (const Case& c : cases) EXPECT_EQ(SceneCutsAt(c.Position, c.Row), c.Cuts) << c.Position << ":" << c.Row;
}

TEST(SyncOffsets, ClicksAreNumberedByTheRowsBetweenThemSoAGapShiftsNothing) {
  // The third click comes a click later: the stream lost one on the way.
  const double onsets[] = {1000, 1960, 3880, 3880 + 960 * 5};
  const std::vector<Click> clicks = NumberClicks(onsets, 8, 120);
  ASSERT_EQ(clicks.size(), 4u);
  EXPECT_EQ(clicks[0].Position, 8);
  EXPECT_EQ(clicks[0].Row, 0);
  EXPECT_EQ(clicks[1].Row, 8);
  EXPECT_EQ(clicks[2].Row, 24);
  EXPECT_EQ(clicks[3].Position, 9);
  EXPECT_EQ(clicks[3].Row, 0);
}

TEST(SyncOffsets, EachCutIsMatchedToItsClickAndEarlyOrMissingOnesFail) {
  // Position 8: rows 0 and 16 cut, row 8 fades; position 9 row 0 cuts.
  const Click clicks[] = {{1000, 8, 0}, {1960, 8, 8}, {2920, 8, 16}, {8680, 9, 0}};
  const PictureChange onTime[] = {
      {1005, 3},     // the dots moving: not a cut
      {1013, 90},    // row 0's picture
      {1030, 60},    // its next frame, still changing: the same cut
      {2000, 10},    // the fade of row 8
      {2930, 80},    // row 16's picture
      {8690, 70},    // position 9's
      {5000, 100},   // a cut that belongs to no click
      {-900, 100},   // the window's first picture, before the song
  };
  SyncReading r = MatchChanges(clicks, onTime);
  ASSERT_EQ(r.Offsets.size(), 3u);
  EXPECT_DOUBLE_EQ(r.Offsets[0].Ms, 13);
  EXPECT_DOUBLE_EQ(r.Offsets[1].Ms, 10);
  EXPECT_TRUE(r.Missing.empty());
  ASSERT_EQ(r.Strays.size(), 1u);
  EXPECT_DOUBLE_EQ(r.Strays[0].AtMs, 5000);
  SyncFigures f = Figures(r.Offsets);
  EXPECT_EQ(f.Count, 3u);
  EXPECT_DOUBLE_EQ(f.Median, 10);
  EXPECT_TRUE(f.Pass());

  // Row 16's picture 5 ms before its click, position 9's not at all.
  const PictureChange early[] = {{1013, 90}, {2915, 80}};
  r = MatchChanges(clicks, early);
  ASSERT_EQ(r.Missing.size(), 1u);
  EXPECT_EQ(r.Missing[0].Position, 9);
  f = Figures(r.Offsets);
  EXPECT_EQ(f.Early, 1u);
  EXPECT_FALSE(f.Pass());

  // Every picture a beat late: no change early, but the median is out.
  const PictureChange late[] = {{1120, 90}, {3040, 80}, {8800, 70}};
  f = Figures(MatchChanges(clicks, late).Offsets);
  EXPECT_EQ(f.Early, 0u);
  EXPECT_FALSE(f.Pass());
}

}  // namespace
}  // namespace tavik::soundcheck
