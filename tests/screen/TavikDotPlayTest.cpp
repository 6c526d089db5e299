// The dot players and blitters: placement, the stepping rule, and the fast
// players against their per-pixel reference twins.
#include <random>

#include <gtest/gtest.h>

#include "screen/TavikDotPlay.h"

namespace tavik {
namespace {

constexpr int32_t kW = 640;
constexpr int32_t kH = 480;

// Sprites 4 to 6 wide, or with narrow = true 1 to 3 wide, so every row
// length the blitters split into groups of words is drawn.
TDotPlay MakePlay(bool narrow = false) {
  TDotPlay play;
  play.SetupDotScreen(kW, kH, 32, kW * 4);
  TDotSpriteSet dots;
  TDotSpriteSet red;
  for (int32_t s = 1; s <= 3; ++s) {
    TDotSprite& sp = dots.Sprite(s);
    sp.Width = static_cast<uint16_t>(narrow ? s : 3 + s);
    sp.Height = static_cast<uint16_t>(7 - s);
    for (int32_t i = 0; i < sp.Width * sp.Height; ++i) {
      // Every few pixels transparent, and some colour bytes zero.
      sp.Pixels[static_cast<std::size_t>(i)] = (i % 4 == 0) ? 0u : 0x00C83200u + static_cast<uint32_t>(i * 0x010305 * s);
    }
    red.Sprite(s) = sp;
    red.Sprite(s).Pixels[1] = 0x00DD0000;
  }
  play.SetSprites(dots, red);
  return play;
}

TDotAnim OneFrame(const TDotFrame& f) { return TDotAnim(std::vector<TDotFrame>{f}); }

TEST(StepByteToward, TheDocumentedSteps) {
  // Step 127: 0 under 200 becomes 127, then 200; 255 under 100 becomes 128, then 100.
  EXPECT_EQ(StepByteToward(0, 200, 127), 127);
  EXPECT_EQ(StepByteToward(127, 200, 127), 200);
  EXPECT_EQ(StepByteToward(255, 100, 127), 128);
  EXPECT_EQ(StepByteToward(128, 100, 127), 100);
  EXPECT_EQ(StepByteToward(10, 250, 0), 10);
  EXPECT_EQ(StepByteToward(250, 10, 0), 250);
  EXPECT_EQ(StepByteToward(0, 255, 255), 255);
  EXPECT_EQ(StepByteToward(255, 0, 255), 0);
  EXPECT_EQ(StepByteToward(200, 255, 100), 255);  // v + k beyond 255 stops at t
}

TEST(Blitters, StepAndStepAllFollowTheByteRule) {
  TDotPlay play = MakePlay();
  std::vector<uint32_t> screen(static_cast<std::size_t>(kW) * kH, 0);
  TDotSprite sp;
  sp.Width = 2;
  sp.Height = 1;
  sp.Pixels[0] = 0x00C80064;  // red 200, green 0, blue 100
  sp.Pixels[1] = 0x00000000;

  screen[0] = 0xAB00FF00;  // byte 3 must survive
  screen[1] = 0x11223344;
  play.BlitSpriteStep(screen.data(), sp, 0, 0, 127);
  EXPECT_EQ(screen[0], 0xAB7FFF64u);  // red 0 -> 127, green kept (sprite 0), blue 0 -> 100
  EXPECT_EQ(screen[1], 0x11223344u);  // an all-zero sprite word changes nothing
  play.BlitSpriteStep(screen.data(), sp, 0, 0, 127);
  EXPECT_EQ(screen[0], 0xABC8FF64u);

  screen[0] = 0xAB00FF00;
  play.BlitSpriteStepAll(screen.data(), sp, 0, 0, 255);
  EXPECT_EQ(screen[0], 0xABC80064u);  // the three colour bytes exactly; green darkened to 0
  EXPECT_EQ(screen[1], 0x11000000u);  // the zero word darkens too, byte 3 kept

  screen[0] = 0xAB00FF00;
  screen[1] = 0x11223344;
  play.BlitSpriteStep(screen.data(), sp, 0, 0, 255);
  EXPECT_EQ(screen[0], 0xABC8FF64u);
  play.BlitSpriteStep(screen.data(), sp, 0, 0, 0);
  play.BlitSpriteStepAll(screen.data(), sp, 0, 0, 0);
  EXPECT_EQ(screen[0], 0xABC8FF64u);  // step 0 changes nothing
  EXPECT_EQ(screen[1], 0x11223344u);
}

TEST(Blitters, CopiesTreatTheZeroWordAsTheirModeSays) {
  TDotPlay play = MakePlay();
  std::vector<uint32_t> screen(static_cast<std::size_t>(kW) * kH, 0x00445566);
  TDotSprite sp;
  sp.Width = 2;
  sp.Height = 2;
  sp.Pixels = {0x00000000, 0x00AABBCC, 0x00DDEEFF, 0x00000000};
  play.BlitSpriteTransparent(screen.data(), sp, 10, 20);
  EXPECT_EQ(screen[10 * kW + 20], 0x00445566u);
  EXPECT_EQ(screen[10 * kW + 21], 0x00AABBCCu);
  EXPECT_EQ(screen[11 * kW + 20], 0x00DDEEFFu);  // next sprite row, 640 words on
  play.BlitSpritePunch(screen.data(), sp, 10, 20);
  EXPECT_EQ(screen[10 * kW + 20], 0x00445566u);
  EXPECT_EQ(screen[10 * kW + 21], 0u);
  play.BlitSpriteOpaque(screen.data(), sp, 10, 20);
  EXPECT_EQ(screen[10 * kW + 20], 0u);
  EXPECT_EQ(screen[11 * kW + 20], 0x00DDEEFFu);
  EXPECT_EQ(screen[10 * kW + 22], 0x00445566u);  // nothing beyond the width
  EXPECT_EQ(screen[12 * kW + 20], 0x00445566u);  // nor below the height
}

TEST(Players, CellPlacementAndFrameRange) {
  TDotPlay play = MakePlay();
  TDotSpriteSet dots = play.DotSprites();
  TDotSprite& sp = dots.Sprite(1);
  sp.Width = 6;
  sp.Height = 6;
  sp.Pixels.fill(0x00010203);
  play.SetSprites(dots, play.RedDotSprites());
  TDotFrame frame;
  frame.Set(105, 79, 1);
  const TDotAnim anim = OneFrame(frame);
  std::vector<uint32_t> screen(static_cast<std::size_t>(kW) * kH, 0);
  play.DrawDotFrameOpaque(anim, screen.data(), 0);
  // Cell (105, 79) starts at pixel column 630, row 474, and ends at 635, 479.
  EXPECT_EQ(screen[474 * kW + 629], 0u);
  EXPECT_EQ(screen[473 * kW + 630], 0u);
  EXPECT_EQ(screen[474 * kW + 630], 0x00010203u);
  EXPECT_EQ(screen[479 * kW + 635], 0x00010203u);
  EXPECT_EQ(screen[479 * kW + 636], 0u);
  EXPECT_EQ(std::count(screen.begin(), screen.end(), 0x00010203u), 36);

  // Frames the animation does not have, and an all-empty frame, draw nothing.
  std::vector<uint32_t> before(static_cast<std::size_t>(kW) * kH, 0x55);
  std::vector<uint32_t> s2 = before;
  for (int32_t f : {-1, 1, 1000}) play.DrawDotFrame(anim, s2.data(), f);
  play.FadeRedDotFrame(TDotAnim{}, s2.data(), 0, 255);
  play.PunchDotFrame(OneFrame(TDotFrame{}), s2.data(), 0);
  EXPECT_EQ(s2, before);
}

TEST(Players, MatchTheirReferenceTwins) {
  std::mt19937 rng(11);
  std::vector<TDotFrame> frames(3);
  for (TDotFrame& f : frames)
    for (uint8_t& c : f.Cells) c = (rng() % 3 == 0) ? static_cast<uint8_t>(1 + rng() % 3) : 0;
  frames[2].Cells.fill(2);  // every cell set: sprites overlap their neighbours
  const TDotAnim anim(frames);

  std::vector<uint32_t> background(static_cast<std::size_t>(kW) * kH);
  for (uint32_t& p : background) p = rng();

  using dotplay_ref::Mode;
  for (const TDotDrawers& drawers : SupportedDotDrawers()) {
  for (bool narrow : {false, true}) {
    TDotPlay play = MakePlay(narrow);
    play.UseDrawers(drawers);
    for (Mode mode : {Mode::Opaque, Mode::Transparent, Mode::Punch, Mode::Step, Mode::StepAll}) {
      for (int32_t f = 0; f < anim.Count(); ++f) {
        for (uint8_t step : {0, 1, 127, 200, 255}) {
          std::vector<uint32_t> fast = background;
          std::vector<uint32_t> ref = background;
          switch (mode) {
            case Mode::Opaque: play.DrawDotFrameOpaque(anim, fast.data(), f); break;
            case Mode::Transparent: play.DrawDotFrame(anim, fast.data(), f); break;
            case Mode::Punch: play.PunchDotFrame(anim, fast.data(), f); break;
            case Mode::Step: play.FadeDotFrame(anim, fast.data(), f, step); break;
            case Mode::StepAll: play.FadeRedDotFrame(anim, fast.data(), f, step); break;
          }
          dotplay_ref::DrawFrame(play, anim, ref.data(), f, mode, step);
          ASSERT_EQ(fast, ref) << drawers.Name << " mode " << static_cast<int>(mode) << " frame " << f << " step "
                               << int(step) << (narrow ? " narrow" : "");
          if (mode != Mode::Step && mode != Mode::StepAll) break;  // the step does not matter
        }
      }
    }
  }
  }
}

TEST(Players, StayInsideAShortScreen) {
  // A 100-row screen: cell rows below it are not drawn, so nothing is
  // written past the 100 rows (the vector is exactly that long).
  TDotFrame frame;
  frame.Cells.fill(1);
  for (const TDotDrawers& drawers : SupportedDotDrawers()) {
    TDotPlay play = MakePlay();
    play.UseDrawers(drawers);
    play.SetupDotScreen(kW, 100, 32, kW * 4);
    std::vector<uint32_t> screen(static_cast<std::size_t>(kW) * 100, 0);
    play.DrawDotFrameOpaque(OneFrame(frame), screen.data(), 0);
    EXPECT_NE(screen[95 * kW + 1], 0u) << drawers.Name;  // cell row 15 (pixel rows 90..95) drawn
    EXPECT_EQ(screen[96 * kW + 1], 0u) << drawers.Name;  // cell row 16 would reach row 101: skipped
  }
}

}  // namespace
}  // namespace tavik
