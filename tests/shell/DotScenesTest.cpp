// The dot scenes: red flashes on the beat and the red trail three rows
// behind the dots.
#include "tests/shell/ShowFixture.h"

namespace tavik::testing {
namespace {

class DotScenes : public ShowFixture {
 protected:
  void FillAssets(TavikAssets& assets) override {
    TDotSpriteSet dots;
    TDotSpriteSet red;
    for (TDotSpriteSet* set : {&dots, &red}) {
      TDotSprite& sprite = set->Sprite(1);
      sprite.Width = 6;
      sprite.Height = 6;
      sprite.Pixels.fill(set == &dots ? Rgb(255, 255, 255) : Rgb(221, 0, 0));
    }
    assets.SetDotSprites(dots, red);
    // Frame f of every animation has one dot, in cell column f of row 0.
    std::vector<TDotFrame> frames(64);
    for (int32_t f = 0; f < 64; ++f) frames[static_cast<std::size_t>(f)].Set(f, 0, 1);
    for (int32_t d = 0; d < kDotAnimCount; ++d) assets.SetDotAnim(d, TDotAnim(frames));
  }
};

TEST_F(DotScenes, RedFlashStartsAt180AndLeavesWithTheFlashRows) {
  Frame(1000, 12, 4 + 60);  // the beat pulse's last rows hold FMarkA
  Frame(1, 13, 4);
  EXPECT_EQ(View().Level, 180);
  EXPECT_EQ(Shown(100, 100), Rgb(180, 0, 0)) << "black moves 180 towards red";
  EXPECT_EQ(Shown(0, 0), Rgb(221, 75, 75)) << "a white dot";

  Frame(200, 13, 4 + 7);
  EXPECT_EQ(Shown(100, 100), Rgb(80, 0, 0));
  // Row 8 is no flash row: the red is gone at once and the mark follows.
  Frame(120, 13, 4 + 8);
  EXPECT_EQ(Shown(100, 100), 0u);
  EXPECT_EQ(View().MarkA, View().Time);
  Frame(1, 13, 4 + 16);
  EXPECT_EQ(Shown(100, 100), Rgb(180, 0, 0)) << "the next flash starts fresh";
}

TEST_F(DotScenes, RedTrailFollowsThreeRowsBehind) {
  Frame(1000, 13, 4 + 10);  // a row without flash holds FMarkA
  Frame(1000, 14, 4 + 2);   // long after the mark: the flash is over
  EXPECT_EQ(Shown(12, 0), Rgb(255, 255, 255)) << "row 2 draws only its own frame";
  EXPECT_EQ(Shown(0, 0), 0u);

  Frame(1, 14, 4 + 10);
  EXPECT_EQ(Shown(60, 0), Rgb(255, 255, 255)) << "frame 10";
  EXPECT_EQ(Shown(42, 0), Rgb(221, 0, 0)) << "frame 7 in red";
  EXPECT_EQ(Shown(48, 0), 0u);

  // Rows 32-47 replay frames 0-15 with their own trail.
  Frame(1000, 14, 4 + 33);
  EXPECT_EQ(Shown(6, 0), Rgb(255, 255, 255));
  EXPECT_EQ(Shown(0, 0), 0u) << "no trail for frame 1";
}

TEST_F(DotScenes, FirstDotsAndThePositionFiveLayer) {
  Frame(1000, 3, 4 + 32 + 5);
  EXPECT_EQ(Shown(30, 0), Rgb(255, 255, 255)) << "frame 5 of animation 0";
  EXPECT_EQ(View().MarkA, View().Time);

  // Position 5 from row 32: animation 1 at strength 127 over the scroll.
  Frame(100, 5, 4 + 32 + 2);
  EXPECT_EQ(Shown(12, 0), Rgb(127, 127, 127));
  EXPECT_EQ(View().MarkB, View().Time);
}

TEST_F(DotScenes, DotPlayersAskedForAMissingFrameDrawNothing) {
  std::vector<TDotFrame> frames(4);
  for (TDotFrame& frame : frames) frame.Set(10, 0, 1);
  FForm->Assets().SetDotAnim(4, TDotAnim(frames));
  Frame(1000, 13, 4 + 2);
  EXPECT_EQ(Shown(60, 0), Rgb(255, 255, 255));
  Frame(1000, 13, 4 + 10);  // frame 10 of 4
  EXPECT_EQ(Shown(60, 0), 0u);
}

}  // namespace
}  // namespace tavik::testing
