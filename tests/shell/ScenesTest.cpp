// The scenes, driven through the frame routine with scripted music events.
// Status rows are given as the music reports them: the scenes see them four
// rows later (status row r is scene row r - 4).
#include "screen/zelDIB.h"
#include "tests/shell/ShowFixture.h"

namespace tavik::testing {
namespace {

using Scenes = ShowFixture;

TEST_F(Scenes, OpeningFadesInUnderACeilingThatRisesWithTheClock) {
  SetPicture(0, MakePicture(Rgb(180, 60, 0)));
  Frame(11, 0, 0);
  EXPECT_EQ(View().Row, -4);
  EXPECT_EQ(Shown(320, 240), 0u) << "level 0 below 12 ms";
  Frame(1200 - 11, 0, 1);
  EXPECT_EQ(View().Level, 100);
  EXPECT_EQ(Shown(320, 240), Rgb(100, 60, 0));
  EXPECT_EQ(View().MarkA, 1200);
}

TEST_F(Scenes, OpeningFadesOutFromWherePositionZeroEnded) {
  SetPicture(0, MakePicture(Rgb(255, 255, 255)));
  Frame(5000, 0, 40);  // shown whole, mark held
  Frame(14 * 55, 1, 4);
  EXPECT_EQ(View().Level, 200);
  EXPECT_EQ(Shown(0, 0), Rgb(200, 200, 200));
  Frame(14 * 300, 1, 10);
  EXPECT_EQ(Shown(0, 0), 0u) << "faded out";
  Frame(10, 1, 40);
  EXPECT_EQ(View().MarkE, View().Time);
}

TEST_F(Scenes, HalfFlashesCarryTheirMarksFromHalfToHalf) {
  SetPicture(3, MakePicture(Rgb(0, 100, 200)));
  SetPicture(4, MakePicture(Rgb(250, 250, 250)));
  Frame(1000, 5, 40);  // position 5 holds FMarkB
  const int32_t markB = View().Time;

  // Rows 0-31 of position 6: picture 3 shaded, near white at first and plain
  // once the level is down to 128 (1778 ms later).
  Frame(14 * 127, 6, 4);
  EXPECT_EQ(View().Level, 128);
  EXPECT_EQ(Shown(1, 1), Rgb(0, 100, 200));
  EXPECT_EQ(View().MarkC, markB + 14 * 127);

  // Rows 32-63 count from the last frame of the first half.
  Frame(14 * 55, 6, 36);
  EXPECT_EQ(View().Level, 200);
  EXPECT_EQ(Shown(1, 1), Rgb(200, 200, 200));
}

TEST_F(Scenes, QuarterFlashesShowEightRowsWholeThenFadeOverAboutASecond) {
  SetPicture(7, MakePicture(Rgb(240, 240, 240)));
  Frame(500, 8, 4);
  EXPECT_EQ(Shown(0, 0), Rgb(240, 240, 240));
  Frame(120, 8, 11);
  const int32_t mark = View().Time;
  EXPECT_EQ(View().MarkA, mark);
  Frame(4 * 40, 8, 12);  // row 8: fading
  EXPECT_EQ(View().Level, 215);
  EXPECT_EQ(Shown(0, 0), Rgb(215, 215, 215));
  Frame(1020, 8, 18);
  EXPECT_EQ(Shown(0, 0), 0u);
}

TEST_F(Scenes, WhiteFlashIsShadedAbove128AndPlainBelow) {
  SetPicture(15, MakePicture(Rgb(0, 100, 200)));
  Frame(1000, 9, 60);  // the last quarter of position 9 holds FMarkB
  struct Step {
    int32_t lag;
    int32_t level;
    uint32_t colour;
  };
  const uint8_t* shade = ShadeTable;
  auto shaded = [&](int level) {
    return Rgb(shade[0 * 256 + level], shade[100 * 256 + level], shade[200 * 256 + level]);
  };
  const Step steps[] = {
      {100, 235, shaded(235)},
      {530, 129, shaded(129)},  // the last level above 128: nearly the picture
      {5, 128, Rgb(0, 100, 200)},
      {1000, 255 - 1635 / 5, Rgb(0, 100, 200)},
  };
  for (const Step& s : steps) {
    Frame(s.lag, 10, 4);
    EXPECT_EQ(View().Level, s.level);
    EXPECT_EQ(Shown(0, 0), s.colour) << "level " << s.level;
  }
  EXPECT_EQ(shaded(129), Rgb(1, 101, 200));
}

TEST_F(Scenes, BeatPulseFlashesOnEveryEighthRow) {
  SetPicture(16, MakePicture(Rgb(0, 100, 250)));
  SetPicture(22, MakePicture(Rgb(200, 200, 0)));
  Frame(1000, 12, 4 + 7);
  EXPECT_EQ(Shown(0, 0), Rgb(0, 100, 250)) << "row 7: back to picture 16 long ago";
  Frame(120, 12, 4 + 8);
  EXPECT_EQ(Shown(0, 0), Rgb(200, 200, 0)) << "row 8 shows picture 22 in full";
  Frame(10, 12, 4 + 8);
  EXPECT_EQ(Shown(0, 0), Rgb(200, 200, 0));
  // 255 ms after the last frame of row 8 the step is 128: bytes within 128
  // of picture 22 show its value, the others have moved 128 towards it.
  Frame(255, 12, 4 + 9);
  EXPECT_EQ(View().Level, 128);
  EXPECT_EQ(Shown(0, 0), Rgb(128, 200, 122));
}

TEST_F(Scenes, BeatPulseTurnsRedInItsLastEightRows) {
  SetPicture(16, MakePicture(Rgb(0, 0, 0)));
  Frame(1000, 12, 4 + 55);
  Frame(6 * 100, 12, 4 + 56);
  EXPECT_EQ(View().Level, 100);
  EXPECT_EQ(Shown(0, 0), Rgb(100, 0, 0));
  EXPECT_EQ(View().MarkA, View().Time);
}

TEST_F(Scenes, PulsesLeaveTheFirstQuarterOfPosition25Black) {
  SetPicture(30, MakePicture(Rgb(90, 90, 90)));
  Frame(100, 25, 4 + 3);
  EXPECT_EQ(Shown(0, 0), 0u);
  Frame(100, 25, 4 + 16);
  EXPECT_EQ(Shown(0, 0), Rgb(90, 90, 90));
  Frame(100, 25, 4 + 17);
  const int32_t mark = View().Time;
  Frame(8 * 40, 25, 4 + 18);  // fading: level 215 caps nothing below it
  EXPECT_EQ(View().Level, 255 - 40);
  EXPECT_EQ(View().MarkA, mark);
  Frame(100, 26, 4 + 50);
  EXPECT_EQ(Shown(0, 0), 0u) << "rows 48-63 of position 26 are black";
}

TEST_F(Scenes, DotFadeOutCountsFromTheLastPulseQuarter) {
  Frame(1000, 26, 4 + 47);
  // Rows 48-63 of position 26 last 1920 ms; the last four of them are
  // reported as the first rows of position 27.
  PlayRows(26, 4 + 48, 63, 120);
  PlayRows(27, 0, 3, 120);
  Frame(1, 27, 4);
  EXPECT_EQ(View().Level, 255 - 1921 / 30);
  EXPECT_EQ(View().Level, 191);
}

TEST_F(Scenes, FirstScrollMovesUpOneRowEvery44Milliseconds) {
  SetPicture(2, MakeRowNumbered(844));
  Frame(1000, 3, 4 + 40);  // the first dots hold FMarkA
  Frame(1, 4, 4);
  EXPECT_EQ(View().ScrollRow, 364);
  EXPECT_EQ(Pixel(0, 0), 364u);
  EXPECT_EQ(Pixel(0, 479), 843u);
  Frame(8800, 4, 20);
  EXPECT_EQ(View().ScrollRow, 164);
  Frame(16016 - 8801, 5, 20);
  EXPECT_EQ(View().ScrollRow, 0);
  Frame(5000, 5, 40);
  EXPECT_EQ(View().ScrollRow, 0);
}

TEST_F(Scenes, SecondScrollTakes45MillisecondsPerRow) {
  SetPicture(24, MakeRowNumbered(844));
  Frame(1000, 15, 0);  // scene row 60 of position 14 holds FMarkA
  Frame(364 * 44, 15, 10);
  EXPECT_EQ(View().ScrollRow, 364 - (364 * 44) / 45);
  Frame(364, 16, 10);
  EXPECT_EQ(View().ScrollRow, 0);
}

TEST_F(Scenes, FinalScrollStopsAtRow1860) {
  SetPicture(31, MakeRowNumbered(2340));
  Frame(1000, 27, 30);
  Frame(26000, 28, 10);
  EXPECT_EQ(View().ScrollRow, 1000);
  EXPECT_EQ(Pixel(0, 0), 1000u);
  Frame(1860 * 26, 32, 10);
  EXPECT_EQ(View().ScrollRow, 1860);
  EXPECT_EQ(Pixel(0, 479), 2339u);
}

TEST_F(Scenes, DownScrollNeverPassesThePicturesLastRow) {
  SetPicture(29, MakeRowNumbered(800));
  Frame(1000, 23, 30);  // the fast scroll holds FMarkB
  Frame(24 * 100, 24, 30);
  EXPECT_EQ(View().ScrollRow, 100);
  Frame(24 * 1000, 24, 60);
  EXPECT_EQ(View().ScrollRow, 800 - 480);
  EXPECT_EQ(Pixel(0, 479), 799u);
}

TEST_F(Scenes, RowsAPictureLacksShowAsBlack) {
  SetPicture(15, MakePicture(Rgb(10, 20, 30), 100));
  Frame(5000, 10, 4);
  EXPECT_EQ(Pixel(0, 99), Rgb(10, 20, 30));
  EXPECT_EQ(Pixel(0, 100), 0u);
  EXPECT_EQ(Pixel(639, 479), 0u);

  // A scroll window reaching past the end of a short picture.
  SetPicture(2, MakeRowNumbered(500));
  Frame(1000, 3, 4 + 40);
  Frame(1, 4, 4);
  EXPECT_EQ(Pixel(0, 0), 364u);
  EXPECT_EQ(Pixel(0, 135), 499u);
  EXPECT_EQ(Pixel(0, 136), 0u);
}

TEST_F(Scenes, MissingPicturesShowAsBlack) {
  Frame(1000, 0, 40);
  EXPECT_EQ(Shown(0, 0), 0u);
  Frame(1000, 12, 10);
  EXPECT_EQ(Shown(0, 0), 0u);
}

}  // namespace
}  // namespace tavik::testing
