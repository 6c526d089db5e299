#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "screen/TavikScale.h"

namespace tavik::scale {
namespace {

TEST(Scale, PlacementFillsTheHeightOrTheWidthCentred) {
  struct Case {
    int32_t targetWidth, targetHeight;
    TPlacement expected;
  };
  const std::array<Case, 6> cases = {{
      {640, 480, {0, 0, 640, 480}},
      {1280, 1024, {0, 32, 1280, 960}},     // 5:4: the width fills
      {1920, 1080, {240, 0, 1440, 1080}},   // 16:9: the height fills
      {1366, 768, {171, 0, 1024, 768}},     // an odd margin: the extra pixel on the right
      {800, 601, {0, 0, 800, 600}},         // the odd row below
      {0, 480, {0, 0, 0, 0}},
  }};
  for (const Case& c : cases) {
    const TPlacement p = FitKeepingAspect(640, 480, c.targetWidth, c.targetHeight);
    EXPECT_EQ(p.Left, c.expected.Left) << c.targetWidth << "x" << c.targetHeight;
    EXPECT_EQ(p.Top, c.expected.Top) << c.targetWidth << "x" << c.targetHeight;
    EXPECT_EQ(p.Width, c.expected.Width) << c.targetWidth << "x" << c.targetHeight;
    EXPECT_EQ(p.Height, c.expected.Height) << c.targetWidth << "x" << c.targetHeight;
  }
}

TEST(Scale, EachTargetPixelTakesTheSourcePixelUnderItsCentre) {
  EXPECT_EQ(SourceOf(0, 640, 640), 0);
  EXPECT_EQ(SourceOf(639, 640, 640), 639);
  // Doubling: target pixels 2i and 2i + 1 both show source pixel i.
  EXPECT_EQ(SourceOf(6, 1280, 640), 3);
  EXPECT_EQ(SourceOf(7, 1280, 640), 3);
  // 480 rows into 1080: the centre of row 9 (9.5 / 2.25 = 4.2) lies in row 4.
  EXPECT_EQ(SourceOf(9, 1080, 480), 4);
  EXPECT_EQ(SourceOf(1079, 1080, 480), 479);
  // Halving: the centre of target pixel i lies in source pixel 2i + 1.
  EXPECT_EQ(SourceOf(5, 320, 640), 11);
}

// Every row routine against the reference, and the whole scale against the
// rule pixel by pixel: enlarging and shrinking, widths that are and are not
// a multiple of eight, a picture narrower than a vector, and bars on either
// axis, over a target of noise that must end up with nothing else in it.
TEST(Scale, EverySetDrawsThePictureUnderEachPixelCentreBetweenBlackBars) {
  struct Size {
    int32_t pictureWidth, pictureHeight, targetWidth, targetHeight;
  };
  const std::array<Size, 8> sizes = {{{640, 480, 1280, 1024},
                                      {640, 480, 1920, 1080},
                                      {640, 480, 1366, 768},
                                      {640, 480, 640, 480},
                                      {640, 480, 1000, 700},
                                      {640, 480, 320, 240},
                                      {5, 3, 77, 41},
                                      {13, 9, 100, 200}}};
  std::mt19937 rng(5);
  for (const ScaleSet& set : SupportedScaleSets()) {
    for (const Size& s : sizes) {
      std::vector<uint32_t> picture(static_cast<size_t>(s.pictureWidth * s.pictureHeight));
      for (uint32_t& p : picture) p = rng();
      // Rows padded past their width, as a window surface's may be.
      const int32_t pitch = (s.targetWidth + 3) * 4;
      std::vector<uint8_t> target(static_cast<size_t>(pitch * s.targetHeight));
      for (uint8_t& b : target) b = static_cast<uint8_t>(rng());
      TNearestScaler scaler;
      scaler.Prepare(s.pictureWidth, s.pictureHeight, s.targetWidth, s.targetHeight);
      scaler.ClearBars(target.data(), pitch);
      scaler.Scale(picture.data(), target.data(), pitch, set.Row);
      const TPlacement p = scaler.Placement();
      for (int32_t y = 0; y < s.targetHeight; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(target.data() + y * pitch);
        for (int32_t x = 0; x < s.targetWidth; ++x) {
          const bool inside = x >= p.Left && x < p.Left + p.Width && y >= p.Top && y < p.Top + p.Height;
          const uint32_t expected =
              inside ? picture[static_cast<size_t>(SourceOf(y - p.Top, p.Height, s.pictureHeight) * s.pictureWidth +
                                                   SourceOf(x - p.Left, p.Width, s.pictureWidth))]
                     : 0u;
          ASSERT_EQ(row[x], expected) << set.Name << " " << s.targetWidth << "x" << s.targetHeight << " at " << x
                                      << "," << y;
        }
      }
    }
  }
}

}  // namespace
}  // namespace tavik::scale
