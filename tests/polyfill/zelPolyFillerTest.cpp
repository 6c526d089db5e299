#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <climits>
#include <cstdint>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

#include "polyfill/zelPolyFiller.h"
#include "system/RoutineChoice.h"

namespace tavik {
namespace {

constexpr int32_t kW = 640;
constexpr int32_t kH = 480;
constexpr uint32_t kBackground = 0x12345678u;
constexpr uint32_t kTexelTag = 0xAB000000u;  // byte 3 of every texel

// Texel (u, v) carries its own coordinates, so a pixel tells which texel it got.
std::vector<uint32_t> CoordTexture() {
  std::vector<uint32_t> t(256 * 256);
  for (uint32_t v = 0; v < 256; ++v)
    for (uint32_t u = 0; u < 256; ++u) t[v * 256 + u] = kTexelTag | (v << 8) | u;
  return t;
}

int TexU(uint32_t pixel) { return static_cast<int>(pixel & 255u); }
int TexV(uint32_t pixel) { return static_cast<int>((pixel >> 8) & 255u); }

struct Corner {
  int32_t x, y, u = 0, v = 0, shade = 0;
};

class PolyFillerTest : public ::testing::Test {
 protected:
  PolyFillerTest() : screen(kW * kH, kBackground), texture(CoordTexture()) {
    filler.BuildRowTables(kW, kH, 32, kW * 4);
    filler.SetPolyClip(0, kH - 1, 0, kW - 1);
    filler.SetPolyScreen(screen.data());
  }

  void Draw(FillProc proc, const std::array<Corner, 3>& corners, const uint32_t* tex = nullptr) {
    Draw(filler, proc, corners, tex);
  }
  void Draw(TPolyFiller& f, FillProc proc, const std::array<Corner, 3>& corners, const uint32_t* tex = nullptr) {
    TPolyTriangle t{};
    for (size_t k = 0; k < 3; ++k) {
      t.Corners[k].X = corners[k].x;
      t.Corners[k].Y = corners[k].y;
      t.Corners[k].U = corners[k].u;
      t.Corners[k].V = corners[k].v;
      t.Corners[k].Shade = corners[k].shade;
    }
    t.Texture = tex ? tex : texture.data();
    t.FillProc = proc;
    f.PolyTriangle = t;
    t.FillProc(f);
  }

  uint32_t At(int32_t x, int32_t y) const { return screen[static_cast<size_t>(y * kW + x)]; }
  bool Drawn(int32_t x, int32_t y) const { return At(x, y) != kBackground; }

  // Columns drawn in row y as [first, last], or {-1, -1} when none; fails
  // the test when the drawn pixels of the row are not one run.
  std::pair<int32_t, int32_t> RowRun(int32_t y) const {
    int32_t first = -1, last = -1;
    for (int32_t x = 0; x < kW; ++x) {
      if (!Drawn(x, y)) continue;
      if (first < 0) first = x;
      EXPECT_TRUE(last < 0 || last == x - 1) << "gap in row " << y;
      last = x;
    }
    return {first, last};
  }

  // Sets the edges of the scan state directly, for driving one span filler.
  void SetSpan(int32_t xl, int32_t xr, fixed16_t ul, fixed16_t ur, fixed16_t vl = 0, fixed16_t vr = 0) {
    filler.PolyTexture = texture.data();
    filler.Left = {};
    filler.Right = {};
    filler.Left.X = xl * kOne;
    filler.Right.X = xr * kOne;
    filler.Left.U = ul;
    filler.Right.U = ur;
    filler.Left.V = vl;
    filler.Right.V = vr;
  }

  TPolyFiller filler;
  std::vector<uint32_t> screen;
  std::vector<uint32_t> texture;
};

// ---- fixed point stepping -----------------------------------------------------

TEST(ExchangedStep, MatchesItsReferenceTwin) {
  const std::array<uint32_t, 12> edges = {0u,          1u,          0xFFFFu,     0x10000u,
                                          0x7FFFFFFFu, 0x80000000u, 0xFFFF0000u, 0xFFFF8000u,
                                          0xFFFFFFFFu, 0x0000FFFFu, 0x00FF00FFu, 0x12345678u};
  auto check = [](uint32_t value, uint32_t step) {
    const uint32_t fast = polyfill::Exchange(polyfill::ExchangedStep(polyfill::Exchange(value), polyfill::Exchange(step)));
    ASSERT_EQ(fast, polyfill::ExchangedStepRef16(value, step)) << std::hex << value << " + " << step;
  };
  for (uint32_t a : edges)
    for (uint32_t b : edges) check(a, b);
  std::mt19937 rng(7);
  for (int i = 0; i < 200000; ++i) check(rng(), rng());
}

// A step of -0.5 reads as integer part 65535: from a running integer part of
// 1 or more, every step gains 1/65536.
TEST(ExchangedStep, KeepsTheExtraUnitOfTheCarryRule) {
  struct Case {
    uint32_t value, step, expected;
  };
  const std::array<Case, 5> cases = {{
      {0x00010000u, 0xFFFF8000u, 0x00008001u},  // 1.0 - 0.5 = 0.5 + 1/65536
      {0x00008001u, 0xFFFF8000u, 0x00000002u},  // fraction carry makes 65536 too
      {0x00000002u, 0xFFFF8000u, 0xFFFF8002u},  // 0 + 65535 with no carry: exact
      {0x00050000u, 0x00010000u, 0x00060000u},  // positive steps are exact
      {0x0000C000u, 0x00004000u, 0x00010000u},  // 0.75 + 0.25 carries into the integer
  }};
  for (const Case& c : cases) {
    EXPECT_EQ(polyfill::Exchange(polyfill::ExchangedStep(polyfill::Exchange(c.value), polyfill::Exchange(c.step))),
              c.expected)
        << std::hex << c.value;
  }
}

// Each colour byte in turn moves towards the texel's by at most the step and
// never past it; byte 3 stays the screen's.
TEST(FadePixel, MovesTowardsTheTexelByAtMostTheStep) {
  struct Case {
    uint32_t d, t, expected;
  };
  const std::array<Case, 6> cases = {{{0, 255, 50}, {230, 255, 255}, {255, 0, 205}, {30, 0, 0}, {100, 120, 120}, {77, 77, 77}}};
  for (const Case& c : cases) {
    for (uint32_t shift : {0u, 8u, 16u}) {
      const uint32_t d = 0x5A000000u | c.d << shift;
      const uint32_t t = 0xA5000000u | c.t << shift;
      EXPECT_EQ(polyfill::FadePixel(d, t, 50), 0x5A000000u | c.expected << shift)
          << c.d << "->" << c.t << " in byte " << shift / 8;
    }
  }
}

// The fast fading pixel against the byte-by-byte rule, for every pair of
// byte values and every step; the other bytes vary with them.
TEST(FadePixel, MatchesTheByteRuleEverywhere) {
  for (uint32_t step = 0; step < 256; ++step) {
    for (uint32_t dv = 0; dv < 256; ++dv) {
      const uint32_t d = 0xC5000000u | dv | ((255u - dv) << 8) | (((dv * 7u) & 255u) << 16);
      for (uint32_t tv = 0; tv < 256; ++tv) {
        const uint32_t t = 0x3A000000u | tv | (((tv * 13u) & 255u) << 8) | ((255u - tv) << 16);
        ASSERT_EQ(polyfill::FadePixel(d, t, step), polyfill::FadePixelRef(d, t, step))
            << std::hex << d << " " << t << " step " << step;
      }
    }
  }
}

// The double quotient truncated is the integer quotient: every divisor a
// span or an edge can have, 32-bit and wider, against the integer division.
TEST(DivideTruncating, MatchesTheIntegerDivision) {
  const std::array<int32_t, 9> numerators = {INT32_MIN, INT32_MIN + 1, -65536 * 300, -7, -1, 0, 1, 65535 * 11, INT32_MAX};
  const std::array<int64_t, 10> divisors = {1, 2, 3, 7, 640, 65536, 99991, INT32_MAX, int64_t{1} << 32, (int64_t{1} << 33) + 5};
  for (int32_t n : numerators)
    for (int64_t d : divisors) ASSERT_EQ(polyfill::DivideTruncating(n, d), static_cast<int32_t>(n / d)) << n << " / " << d;
  std::mt19937_64 rng(17);
  for (int i = 0; i < 1000000; ++i) {
    const auto n = static_cast<int32_t>(rng());
    const int64_t d = i % 2 ? static_cast<int64_t>(1 + rng() % 2048) : static_cast<int64_t>(1 + rng() % (int64_t{1} << 33));
    const int64_t signedD = i % 3 == 0 ? -d : d;
    ASSERT_EQ(polyfill::DivideTruncating(n, signedD), static_cast<int32_t>(n / signedD)) << n << " / " << signedD;
  }
}

// Every set of fill routines against the reference set, for each mode: random
// triangles inside the screen, across every clip edge, tiny and large (so
// spans long enough for the vector runs), with texture coordinates off the
// texture, over a screen of noise (the fading mode reads it), and corners far
// beyond the supported range (where only the bits, not their sense, have to
// agree). The clip flag must agree as well.
TEST(FillSet, EverySetDrawsTheReferencePixels) {
  const auto sets = polyfill::SupportedFillSets();
  ASSERT_STREQ(sets[0].Name, "reference");
  std::vector<uint32_t> picture(kW * kH);
  std::mt19937 rng(23);
  for (uint32_t& p : picture) p = rng();
  std::vector<uint32_t> texture(256 * 256);
  for (uint32_t& t : texture) t = rng();
  std::vector<uint32_t> noise(kW * kH);
  for (uint32_t& p : noise) p = rng();

  struct Target {
    TPolyFiller filler;
    std::vector<uint32_t> screen;
  };
  auto makeTarget = [&noise](int32_t top, int32_t bottom, int32_t left, int32_t right) {
    auto t = std::make_unique<Target>();
    t->screen = noise;
    t->filler.BuildRowTables(kW, kH, 32, kW * 4);
    t->filler.SetPolyClip(top, bottom, left, right);
    t->filler.SetPolyScreen(t->screen.data());
    return t;
  };
  struct Clip {
    int32_t top, bottom, left, right;
  };
  const std::array<Clip, 2> clips = {{{0, kH - 1, 0, kW - 1}, {37, 400, 51, 590}}};
  for (size_t set = 1; set < sets.size(); ++set) {
    for (const Clip& clip : clips) {
      auto reference = makeTarget(clip.top, clip.bottom, clip.left, clip.right);
      auto tested = makeTarget(clip.top, clip.bottom, clip.left, clip.right);
      for (int i = 0; i < 20000; ++i) {
        const int mode = i % 4;
        const int32_t reach = std::array<int32_t, 4>{12, 150, 800, 30000}[static_cast<size_t>(i / 4 % 4)];
        const int32_t centreX = static_cast<int32_t>(rng() % kW);
        const int32_t centreY = static_cast<int32_t>(rng() % kH);
        TPolyTriangle t{};
        for (TPolyVertex& c : t.Corners) {
          c.X = centreX + static_cast<int32_t>(rng() % static_cast<uint32_t>(2 * reach + 1)) - reach;
          c.Y = std::clamp(centreY + static_cast<int32_t>(rng() % static_cast<uint32_t>(2 * reach + 1)) - reach, -600, kH + 600);
          if (i % 9 == 0) c.Y = centreY;  // corners on one row
          // A corner millions of rows above the screen (a face close to the
          // eye): every set steps over the rows above the clip rectangle at
          // once, or this test would take minutes.
          if (i % 97 == 13 && &c == &t.Corners[i / 97 % 3]) c.Y = -2000000000 + static_cast<int32_t>(rng() % 1000);
          c.U = static_cast<int32_t>(rng() % 1200) - 600;
          c.V = static_cast<int32_t>(rng() % 1200) - 600;
          c.Shade = static_cast<int32_t>(rng() % 256);
          // Steps of exactly 0, and steps between -1 and 0 (where the carry
          // of the exchanged halves adds its extra unit at every pixel).
          if (i % 7 == 3) c.U = 77;
          if (i % 11 == 5) c.V = static_cast<int32_t>(rng() % 3);
          if (mode == 2) {  // the picture mode reads inside the picture only
            c.U = static_cast<int32_t>(rng() % 600);
            c.V = static_cast<int32_t>(rng() % 440);
          }
        }
        t.Texture = mode == 2 ? picture.data() : texture.data();
        const std::array<FillProc, 4> refProcs = {sets[0].Texture, sets[0].Fade, sets[0].Picture, sets[0].Shade};
        const std::array<FillProc, 4> procs = {sets[set].Texture, sets[set].Fade, sets[set].Picture, sets[set].Shade};
        reference->filler.PolyTriangle = t;
        refProcs[static_cast<size_t>(mode)](reference->filler);
        tested->filler.PolyTriangle = t;
        procs[static_cast<size_t>(mode)](tested->filler);
        ASSERT_EQ(tested->filler.NeedsClip, reference->filler.NeedsClip) << sets[set].Name << " triangle " << i;
        if (i % 256 == 255) {
          ASSERT_EQ(tested->screen, reference->screen) << sets[set].Name << " by triangle " << i;
        }
      }
      EXPECT_EQ(tested->screen, reference->screen) << sets[set].Name;
      EXPECT_NE(reference->screen, noise) << "the triangles drew";
    }
  }
}

// The processor's vector set is compiled in and chosen (so the twin tests
// above held it against the reference), and the process-wide limit reaches
// down through the table to the portable and the reference sets.
TEST(FillSet, ActiveSetIsTheProcessorsVectorSet) {
  const auto sets = polyfill::SupportedFillSets();
  ASSERT_GE(sets.size(), 2u);
  EXPECT_STREQ(sets.front().Name, "reference");
  EXPECT_STREQ(sets[1].Name, "fused");
#if defined(__aarch64__)
  EXPECT_STREQ(sets.back().Name, "fused+neon");
#elif defined(__x86_64__)
  EXPECT_STREQ(sets.back().Name, ProcessorRuns(RoutineFamily::Avx2) ? "fused+avx2" : "fused");
#endif
#if defined(TAVIK_REFERENCE_PATHS) && TAVIK_REFERENCE_PATHS
  EXPECT_STREQ(polyfill::FillSetName(), "reference");
#else
  EXPECT_STREQ(polyfill::FillSetName(), sets.back().Name);
#endif
  LimitRoutines(RoutineFamily::Portable);
  EXPECT_STREQ(polyfill::FillSetName(), "fused");
  LimitRoutines(RoutineFamily::Reference);
  EXPECT_STREQ(polyfill::FillSetName(), "reference");
  ResetRoutineLimit();
}

// Every set's batched texture fill against the reference set's texture
// routine run triangle by triangle: batches of one to 64 faces, most of
// them as small as the show's object (a few rows of a few pixels, so the
// lanes of a batch end at different rows and the spans at different widths)
// and some large; across every clip edge; flat tops and bottoms; corners
// millions of rows above or below the screen and far to either side;
// texture coordinates far off the texture with steps of 0 and between -1
// and 0. Later faces of a batch overlap earlier ones, so the painting order
// shows. The clip flag of the last face must agree too.
TEST(FillSet, EveryBatchDrawsTheReferencePixels) {
  const auto sets = polyfill::SupportedFillSets();
  std::mt19937 rng(41);
  std::vector<uint32_t> texture(256 * 256);
  for (uint32_t& t : texture) t = rng();
  std::vector<uint32_t> noise(kW * kH);
  for (uint32_t& p : noise) p = rng();
  auto makeTarget = [&noise](TPolyFiller& f, std::vector<uint32_t>& screen, int32_t top, int32_t bottom,
                             int32_t left, int32_t right) {
    screen = noise;
    f.BuildRowTables(kW, kH, 32, kW * 4);
    f.SetPolyClip(top, bottom, left, right);
    f.SetPolyScreen(screen.data());
  };
  auto corner = [&rng](int32_t centre, int32_t reach) {
    return centre + static_cast<int32_t>(rng() % static_cast<uint32_t>(2 * reach + 1)) - reach;
  };
  struct Clip {
    int32_t top, bottom, left, right;
  };
  const std::array<Clip, 2> clips = {{{0, kH - 1, 0, kW - 1}, {37, 400, 51, 590}}};
  for (const polyfill::FillSet& set : sets) {
    for (const Clip& clip : clips) {
      auto reference = std::make_unique<TPolyFiller>();
      auto tested = std::make_unique<TPolyFiller>();
      std::vector<uint32_t> referenceScreen, testedScreen;
      makeTarget(*reference, referenceScreen, clip.top, clip.bottom, clip.left, clip.right);
      makeTarget(*tested, testedScreen, clip.top, clip.bottom, clip.left, clip.right);
      for (int batch = 0; batch < 400; ++batch) {
        polyfill::TTriangleBatch lanes;
        lanes.Count = batch % 5 == 0 ? 1 + static_cast<int32_t>(rng() % polyfill::TTriangleBatch::kCapacity)
                                     : polyfill::TTriangleBatch::kCapacity;
        // Faces of a batch lie close together, as an object's neighbours do.
        const int32_t centreX = static_cast<int32_t>(rng() % kW);
        const int32_t centreY = static_cast<int32_t>(rng() % kH);
        for (size_t lane = 0; lane < static_cast<size_t>(lanes.Count); ++lane) {
          const int32_t reach = std::array<int32_t, 8>{3, 4, 6, 9, 12, 40, 150, 800}[rng() % 8];
          const int32_t x = corner(centreX, 20);
          const int32_t y = corner(centreY, 20);
          const uint32_t kind = rng() % 64;
          for (size_t k = 0; k < 3; ++k) {
            lanes.X[k][lane] = corner(x, reach);
            lanes.Y[k][lane] = corner(y, reach);
            lanes.U[k][lane] = static_cast<int32_t>(rng() % 1200) - 600;
            lanes.V[k][lane] = static_cast<int32_t>(rng() % 1200) - 600;
          }
          if (kind == 0) lanes.Y[1][lane] = lanes.Y[0][lane];                          // flat top or bottom
          if (kind == 1) lanes.Y[2][lane] = lanes.Y[1][lane] = lanes.Y[0][lane];       // one row
          if (kind == 2) lanes.Y[rng() % 3][lane] = -2000000000 + static_cast<int32_t>(rng() % 1000);
          if (kind == 3) lanes.Y[rng() % 3][lane] = 2000000000 - static_cast<int32_t>(rng() % 1000);
          if (kind == 4) {  // the screen in an upper half of more than 2^31 rows
            lanes.Y[0][lane] = -2100000000 - static_cast<int32_t>(rng() % 1000);
            lanes.Y[1][lane] = 2100000000 + static_cast<int32_t>(rng() % 1000);
            lanes.Y[2][lane] = 2100000000 + static_cast<int32_t>(rng() % 1000);
          }
          if (kind == 7) lanes.X[rng() % 3][lane] = rng() % 2 ? -30000 : 30000;
          if (kind == 5) lanes.U[0][lane] = lanes.U[1][lane] = lanes.U[2][lane] = 77;  // steps of 0
          if (kind == 6) lanes.V[rng() % 3][lane] = static_cast<int32_t>(rng() % 3);   // steps in (-1, 0)
        }
        for (size_t lane = 0; lane < static_cast<size_t>(lanes.Count); ++lane) {
          reference->PolyTriangle = {};
          for (size_t k = 0; k < 3; ++k) {
            TPolyVertex& c = reference->PolyTriangle.Corners[k];
            c.X = lanes.X[k][lane];
            c.Y = lanes.Y[k][lane];
            c.U = lanes.U[k][lane];
            c.V = lanes.V[k][lane];
          }
          reference->PolyTriangle.Texture = texture.data();
          sets[0].Texture(*reference);
        }
        set.TextureBatch(*tested, texture.data(), lanes);
        ASSERT_EQ(tested->NeedsClip, reference->NeedsClip) << set.Name << " batch " << batch;
        if (batch % 16 == 15) {
          ASSERT_EQ(testedScreen, referenceScreen) << set.Name << " by batch " << batch;
        }
      }
      EXPECT_EQ(testedScreen, referenceScreen) << set.Name;
      EXPECT_NE(referenceScreen, noise) << "the triangles drew";
    }
  }
}

// ---- scan conversion -----------------------------------------------------------------

TEST_F(PolyFillerTest, FlatTopTriangleRowsColumnsAndTexels) {
  Draw(FillTriTexture, {{{10, 10, 0, 0}, {20, 10, 255, 0}, {10, 20, 0, 255}}});
  EXPECT_EQ(RowRun(9).first, -1);
  // Row 10 + k covers columns 10 to 19 - k; every step is exactly 25.5
  // texels (U across a row, V down the rows), so pixel (10 + j, 10 + k)
  // shows texel (floor(25.5 j), floor(25.5 k)).
  for (int32_t k = 0; k < 10; ++k) {
    const int32_t y = 10 + k;
    const auto [first, last] = RowRun(y);
    EXPECT_EQ(first, 10) << y;
    EXPECT_EQ(last, 19 - k) << y;
    for (int32_t j = 0; j <= 9 - k; ++j) {
      EXPECT_EQ(TexU(At(10 + j, y)), j * 51 / 2) << j << "," << k;
      EXPECT_EQ(TexV(At(10 + j, y)), k * 51 / 2) << j << "," << k;
    }
  }
  EXPECT_EQ(RowRun(20).first, -1);
  // Row 10: U from 0 stepping 25.5 a pixel.
  const std::array<int, 10> rowTenU = {0, 25, 51, 76, 102, 127, 153, 178, 204, 229};
  for (int32_t x = 10; x < 20; ++x) {
    EXPECT_EQ(TexU(At(x, 10)), rowTenU[static_cast<size_t>(x - 10)]) << x;
    EXPECT_EQ(TexV(At(x, 10)), 0);
    EXPECT_EQ(At(x, 10) & 0xFF000000u, kTexelTag) << "byte 3 comes from the texel";
  }
}

TEST_F(PolyFillerTest, FlatBottomTriangleDrawsItsLastRow) {
  Draw(FillTriTexture, {{{10, 10}, {10, 20}, {20, 20}}});
  EXPECT_EQ(RowRun(10).first, -1) << "zero width";
  for (int32_t y = 11; y <= 20; ++y) {
    const auto [first, last] = RowRun(y);
    EXPECT_EQ(first, 10) << y;
    EXPECT_EQ(last, y - 1) << y;
  }
  EXPECT_EQ(RowRun(21).first, -1);
}

TEST_F(PolyFillerTest, LongEdgeFarRightOfAFlatTop) {
  Draw(FillTriTexture, {{{100, 100}, {105, 100}, {200, 110}}});
  EXPECT_EQ(RowRun(100), std::make_pair(100, 104));
  EXPECT_EQ(RowRun(108), std::make_pair(180, 180));
  EXPECT_EQ(RowRun(109).first, -1) << "narrower than a pixel";
  for (int32_t y = 100; y <= 108; ++y) EXPECT_GE(RowRun(y).first, 0) << y;
}

TEST_F(PolyFillerTest, CornersOnOneRowDrawOnlyThatRow) {
  struct Case {
    std::array<Corner, 3> corners;
    int32_t first, last;
  };
  const std::array<Case, 2> cases = {{
      {{{{10, 50}, {30, 50}, {100, 50}}}, 10, 29},
      {{{{100, 50}, {10, 50}, {30, 50}}}, 10, 99},
  }};
  for (const Case& c : cases) {
    std::fill(screen.begin(), screen.end(), kBackground);
    Draw(FillTriTexture, c.corners);
    EXPECT_EQ(RowRun(50), std::make_pair(c.first, c.last));
    EXPECT_EQ(std::count_if(screen.begin(), screen.end(), [](uint32_t p) { return p != kBackground; }),
              c.last - c.first + 1);
  }
}

TEST_F(PolyFillerTest, CornerOrderDoesNotChangeThePixels) {
  const std::array<std::array<Corner, 3>, 4> triangles = {{
      {{{10, 10, 0, 0}, {20, 10, 255, 0}, {10, 20, 0, 255}}},
      {{{10, 10, 5, 9}, {10, 20, 60, 3}, {20, 20, 7, 200}}},
      {{{13, 7, 0, 0}, {150, 33, 300, -40}, {2, 160, -20, 90}}},
      {{{300, 10, 1, 2}, {330, 200, 80, 40}, {250, 120, 33, 250}}},
  }};
  for (const auto& tri : triangles) {
    std::array<int, 3> order = {0, 1, 2};
    std::vector<uint32_t> first;
    do {
      std::fill(screen.begin(), screen.end(), kBackground);
      Draw(FillTriTexture, {tri[static_cast<size_t>(order[0])], tri[static_cast<size_t>(order[1])],
                            tri[static_cast<size_t>(order[2])]});
      if (first.empty()) {
        first = screen;
      } else {
        ASSERT_EQ(screen, first) << "order " << order[0] << order[1] << order[2];
      }
    } while (std::next_permutation(order.begin(), order.end()));
  }
}

// Against the exact edges: each row y spans from the left edge's column at y
// (rounded down) to just before the right edge's, give or take the one-pixel
// error of the truncated steps. Covers every branch of the side rule.
TEST_F(PolyFillerTest, RowsFollowTheExactEdges) {
  const std::array<std::array<Corner, 3>, 6> triangles = {{
      {{{10, 5}, {60, 12}, {15, 50}}},     // middle right, beyond the far corner
      {{{10, 5}, {30, 30}, {100, 50}}},    // middle right of the long edge
      {{{10, 5}, {30, 40}, {12, 50}}},     // middle right, long edge steeper
      {{{80, 5}, {20, 30}, {90, 50}}},     // middle left
      {{{80, 5}, {40, 20}, {10, 50}}},     // middle left of the long edge
      {{{80, 5}, {75, 40}, {10, 50}}},     // middle right although left of the top
  }};
  for (const auto& tri : triangles) {
    std::fill(screen.begin(), screen.end(), kBackground);
    Draw(FillTriTexture, tri);
    std::array<Corner, 3> c = tri;
    std::sort(c.begin(), c.end(), [](const Corner& a, const Corner& b) { return a.y < b.y; });
    auto edgeX = [](const Corner& a, const Corner& b, double y) {
      return a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y);
    };
    for (int32_t y = c[0].y; y < c[2].y; ++y) {
      const double longX = edgeX(c[0], c[2], y);
      const double shortX = y < c[1].y ? edgeX(c[0], c[1], y) : edgeX(c[1], c[2], y);
      const double lo = std::min(longX, shortX);
      const double hi = std::max(longX, shortX);
      const auto [first, last] = RowRun(y);
      if (hi - lo < 2.0) continue;
      ASSERT_GE(first, 0) << "row " << y << " of triangle at " << tri[0].x << "," << tri[0].y;
      EXPECT_NEAR(first, std::floor(lo), 1.0) << y;
      EXPECT_NEAR(last + 1, std::floor(hi), 1.0) << y;
    }
  }
}

// Edges start 655/65536 of a pixel right of their corner: an edge whose
// truncated step falls just short of a whole column still reaches it.
TEST_F(PolyFillerTest, EdgesStartAHundredthOfAPixelRight) {
  // Left edge (10,0) -> (12,6): 1/3 pixel a row, truncated to 21845/65536.
  Draw(FillTriTexture, {{{10, 0}, {12, 6}, {40, 6}}});
  EXPECT_EQ(RowRun(3).first, 11);
}

TEST_F(PolyFillerTest, FillTriNoneLeavesTheScreenAlone) {
  Draw(FillTriNone, {{{10, 10}, {200, 10}, {10, 200}}});
  EXPECT_TRUE(std::all_of(screen.begin(), screen.end(), [](uint32_t p) { return p == kBackground; }));
}

// ---- clipping ----------------------------------------------------------------------

TEST_F(PolyFillerTest, CornerOnAClipColumnTakesTheClippedPathWithTheSamePixels) {
  const std::array<std::array<Corner, 3>, 2> triangles = {{
      {{{0, 5, 0, 0}, {30, 5, 90, 10}, {0, 40, 20, 200}}},
      {{{639, 5, 3, 3}, {600, 30, 120, 50}, {639, 40, 40, 250}}},
  }};
  for (const auto& tri : triangles) {
    std::fill(screen.begin(), screen.end(), kBackground);
    filler.Work = {};
    for (size_t k = 0; k < 3; ++k) {
      filler.Work.Corners[k].X = tri[k].x;
      filler.Work.Corners[k].Y = tri[k].y;
    }
    EXPECT_TRUE(TriangleNeedsClip(filler));
    Draw(FillTriTexture, tri);
    const std::vector<uint32_t> clipped = screen;

    // Limits one column further out send the same triangle down the
    // unclipped path.
    std::fill(screen.begin(), screen.end(), kBackground);
    TPolyFiller wide;
    wide.BuildRowTables(kW, kH, 32, kW * 4);
    wide.SetPolyClip(0, kH - 1, -1, kW);
    wide.SetPolyScreen(screen.data());
    Draw(wide, FillTriTexture, tri);
    EXPECT_EQ(wide.NeedsClip, 0);
    EXPECT_EQ(screen, clipped);
  }
}

TEST_F(PolyFillerTest, TriangleNeedsClipCodes) {
  struct Case {
    int32_t x, y;
    bool clip;
  };
  // Rows: strictly outside; columns: already on the limit.
  const std::array<Case, 8> cases = {{{1, 0, false}, {638, 479, false}, {0, 100, true}, {639, 100, true},
                                      {100, -1, true}, {100, 480, true}, {-5, 100, true}, {700, 100, true}}};
  for (const Case& c : cases) {
    filler.Work = {};
    for (TPolyVertex& v : filler.Work.Corners) v = {};
    filler.Work.Corners[0] = {.X = 300, .Y = 200};
    filler.Work.Corners[1] = {.X = 310, .Y = 210};
    filler.Work.Corners[2] = {.X = c.x, .Y = c.y};
    EXPECT_EQ(TriangleNeedsClip(filler), c.clip) << c.x << "," << c.y;
  }
}

// The clipped path must draw exactly the unclipped pixels that lie inside
// the clip rectangle, with the same texels, whether the triangle leaves it at
// the top, the bottom or the sides.
TEST_F(PolyFillerTest, ClippedTriangleMatchesTheUnclippedOneInsideTheRectangle) {
  struct Clip {
    int32_t top, bottom, left, right;
  };
  const std::array<Clip, 4> clips = {{{14, 479, 0, 639}, {0, 15, 0, 639}, {0, 479, 25, 639}, {12, 30, 20, 45}}};
  const std::array<Corner, 3> tri = {{{10, 5, 3, 7}, {60, 12, 250, 30}, {15, 50, -30, 260}}};

  Draw(FillTriTexture, tri);  // fully inside the whole screen: unclipped
  ASSERT_EQ(filler.NeedsClip, 0);
  const std::vector<uint32_t> reference = screen;

  for (const Clip& c : clips) {
    std::fill(screen.begin(), screen.end(), kBackground);
    TPolyFiller f;
    f.BuildRowTables(kW, kH, 32, kW * 4);
    f.SetPolyClip(c.top, c.bottom, c.left, c.right);
    f.SetPolyScreen(screen.data());
    Draw(f, FillTriTexture, tri);
    EXPECT_EQ(f.NeedsClip, 1);
    for (int32_t y = 0; y < 70; ++y) {
      for (int32_t x = 0; x < 80; ++x) {
        const bool inside = y >= c.top && y <= c.bottom && x >= c.left && x <= c.right;
        const uint32_t want = inside ? reference[static_cast<size_t>(y * kW + x)] : kBackground;
        ASSERT_EQ(At(x, y), want) << "clip " << c.top << "," << c.bottom << "," << c.left << "," << c.right
                                  << " at " << x << "," << y;
      }
    }
  }
}

// Whatever the corners, even beyond the supported coordinate range, the
// clipped fillers never write outside the clip rectangle.
TEST_F(PolyFillerTest, ClippedFillersNeverWriteOutsideTheRectangle) {
  TPolyFiller f;
  f.BuildRowTables(kW, kH, 32, kW * 4);
  f.SetPolyClip(100, 300, 150, 400);
  f.SetPolyScreen(screen.data());
  std::vector<uint32_t> picture(kW * kH, 0x00FFFFFFu);
  std::mt19937 rng(3);
  const std::array<int32_t, 3> ranges = {700, 5000, 40000};
  const std::array<FillProc, 4> procs = {FillTriTexture, FillTriFade, FillTriShade, FillTriPicture};
  int clipped = 0;
  for (int i = 0; i < 3000; ++i) {
    const int32_t range = ranges[static_cast<size_t>(i % 3)];
    std::uniform_int_distribution<int32_t> coord(-range, range);
    std::array<Corner, 3> tri{};
    for (Corner& c : tri) {
      c = {coord(rng), coord(rng) % 2000, coord(rng), coord(rng), coord(rng) & 255};
      if (i % 2 == 0) c.x = 100 + c.x % 400;  // many cross the sides only
    }
    const FillProc proc = procs[static_cast<size_t>(i % 4)];
    // The picture mode is only safe with texels inside the picture.
    if (proc == FillTriPicture) {
      for (Corner& c : tri) {
        c.u = 0;
        c.v = 0;
      }
    }
    Draw(f, proc, tri, proc == FillTriPicture ? picture.data() : nullptr);
    clipped += f.NeedsClip;
  }
  EXPECT_GT(clipped, 2000);
  // Nothing else writes outside the rectangle, so one look at the end finds
  // any stray write.
  for (int32_t y = 0; y < kH; ++y) {
    for (int32_t x = 0; x < kW; ++x) {
      if (y >= 100 && y <= 300 && x >= 150 && x <= 400) continue;
      ASSERT_EQ(At(x, y), kBackground) << "stray write at " << x << "," << y;
    }
  }
  EXPECT_GT(std::count_if(screen.begin(), screen.end(), [](uint32_t p) { return p != kBackground; }), 10000);
}

TEST_F(PolyFillerTest, ClippedSpanCutsAtTheLeftWithTheTexelsItWouldHaveHad) {
  // xl = -5, xr = 10: U steps 10 texels a pixel over the whole width of 15.
  SetSpan(-5, 10, 0, 150 * kOne);
  SpanTextureClip(filler, 3);
  for (int32_t x = 0; x < 10; ++x) EXPECT_EQ(TexU(At(x, 3)), 50 + 10 * x) << x;
  EXPECT_FALSE(Drawn(10, 3));
  EXPECT_EQ(std::count_if(screen.begin(), screen.end(), [](uint32_t p) { return p != kBackground; }), 10);
}

TEST_F(PolyFillerTest, ClippedSpanAtTheClipColumns) {
  struct Case {
    int32_t xl, xr, y;
    int32_t first, last;  // -1: nothing drawn
  };
  const std::array<Case, 5> cases = {{
      {-5, 0, 3, -1, -1},       // ends on the left limit: nothing
      {639, 645, 3, 639, 639},  // starts on the right limit: that column
      {630, 700, 3, 630, 639},
      {640, 700, 3, -1, -1},
      {10, 20, -1, -1, -1},     // above the top row: nothing
  }};
  for (const Case& c : cases) {
    std::fill(screen.begin(), screen.end(), kBackground);
    SetSpan(c.xl, c.xr, 0, 0);
    SpanTextureClip(filler, c.y);
    const int32_t row = std::max(c.y, 0);
    EXPECT_EQ(RowRun(row), std::make_pair(c.first, c.last)) << c.xl << ".." << c.xr;
    EXPECT_EQ(std::count_if(screen.begin(), screen.end(), [](uint32_t p) { return p != kBackground; }),
              c.first < 0 ? 0 : c.last - c.first + 1);
  }
}

// ---- span fillers ------------------------------------------------------------------

TEST_F(PolyFillerTest, WrappingTexelAddress) {
  SetSpan(5, 6, 300 * kOne, 300 * kOne, -1 * kOne, -1 * kOne);
  SpanTexture(filler, 2);
  EXPECT_EQ(At(5, 2), kTexelTag | (255u << 8) | 44u);
}

TEST_F(PolyFillerTest, PictureTexelAddressUsesTheRowTable) {
  EXPECT_EQ(filler.TextureRowOffset[45], 45 * 2560);
  std::vector<uint32_t> picture(kW * kH);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint32_t>(i);
  SetSpan(7, 10, 123 * kOne, 126 * kOne, 45 * kOne, 45 * kOne);
  filler.PolyTexture = picture.data();
  SpanPicture(filler, 1);
  for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(At(7 + k, 1), static_cast<uint32_t>(45 * 640 + 123 + k)) << k;
  EXPECT_FALSE(Drawn(10, 1));
  // The clipped twin cuts the same span and reads the same texels.
  SetSpan(-2, 3, 121 * kOne, 126 * kOne, 300 * kOne, 300 * kOne);
  filler.PolyTexture = picture.data();
  SpanPictureClip(filler, 2);
  for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(At(x, 2), static_cast<uint32_t>(300 * 640 + 123 + x)) << x;
}

TEST_F(PolyFillerTest, FadingTriangleSteps) {
  struct Case {
    uint32_t screenColour, texel;
    int draws;
    uint32_t expected;
  };
  const std::array<Case, 5> cases = {{
      {0x7F000000u, 0x00FFFFFFu, 1, 0x7F323232u},
      {0x7F000000u, 0x00FFFFFFu, 4, 0x7FC8C8C8u},
      {0x7F000000u, 0x00FFFFFFu, 5, 0x7FFAFAFAu},
      {0x7F000000u, 0x00FFFFFFu, 6, 0x7FFFFFFFu},
      {0x00FFFFFFu, 0xFF000000u, 1, 0x00CDCDCDu},
  }};
  for (const Case& c : cases) {
    std::fill(screen.begin(), screen.end(), c.screenColour);
    const std::vector<uint32_t> flat(256 * 256, c.texel);
    for (int i = 0; i < c.draws; ++i) Draw(FillTriFade, {{{10, 10}, {60, 10}, {10, 60}}}, flat.data());
    EXPECT_EQ(At(20, 20), c.expected) << c.draws;
    EXPECT_EQ(At(5, 5), c.screenColour);
  }
}

TEST_F(PolyFillerTest, ShadedTriangleIsAGreyRampOfTheShade) {
  std::fill(screen.begin(), screen.end(), 0x5A000000u);
  SetSpan(10, 20, 0, 0);
  filler.Left.S = 10 * kOne;
  filler.Right.S = 30 * kOne;
  SpanShade(filler, 4);
  for (int32_t x = 10; x < 20; ++x) {
    const uint32_t s = static_cast<uint32_t>(10 + 2 * (x - 10));
    EXPECT_EQ(At(x, 4), 0x5A000000u | s << 16 | s << 8 | s) << x;
  }
  // Corners of equal shade fill the triangle with one grey.
  Draw(FillTriShade, {{{50, 50, 0, 0, 77}, {90, 50, 0, 0, 77}, {50, 90, 0, 0, 77}}});
  EXPECT_EQ(At(60, 60), 0x5A4D4D4Du);
  // Needing clipping, the shaded mode falls back to the texture copy.
  Draw(FillTriShade, {{{0, 100, 9, 8, 77}, {40, 100, 9, 8, 77}, {0, 140, 9, 8, 77}}});
  EXPECT_EQ(At(5, 105), kTexelTag | (8u << 8) | 9u);
}

// Every span filler advances both edges once per call, also for a row above
// the clip rectangle and for a span of zero width.
TEST_F(PolyFillerTest, EverySpanFillerAdvancesTheEdgesOnEveryCall) {
  struct Filler {
    SpanProcFn proc;
    const char* name;
  };
  const std::array<Filler, 7> fillers = {{{SpanTexture, "SpanTexture"},
                                          {SpanTextureClip, "SpanTextureClip"},
                                          {SpanFade, "SpanFade"},
                                          {SpanFadeClip, "SpanFadeClip"},
                                          {SpanPicture, "SpanPicture"},
                                          {SpanPictureClip, "SpanPictureClip"},
                                          {SpanShade, "SpanShade"}}};
  struct Row {
    int32_t y, xl, xr;
  };
  const std::array<Row, 3> rows = {{{5, 10, 20}, {5, 30, 30}, {-3, 10, 20}}};
  std::vector<uint32_t> picture(kW * kH, 0);
  for (const Filler& sf : fillers) {
    for (const Row& r : rows) {
      if (r.y < 0 && (sf.proc == SpanTexture || sf.proc == SpanFade || sf.proc == SpanPicture ||
                      sf.proc == SpanShade))
        continue;  // rows above the top never reach an unclipped filler
      SetSpan(r.xl, r.xr, 0, 0);
      filler.PolyTexture = sf.proc == SpanPicture || sf.proc == SpanPictureClip ? picture.data() : texture.data();
      filler.Left.DX = 3;
      filler.Left.DU = 5;
      filler.Left.DV = 7;
      filler.Left.DS = 11;
      filler.Right.DX = -13;
      filler.Right.DU = -17;
      filler.Right.DV = -19;
      filler.Right.DS = -23;
      const TPolyEdge left = filler.Left;
      const TPolyEdge right = filler.Right;
      sf.proc(filler, r.y);
      EXPECT_EQ(filler.Left.X, left.X + 3) << sf.name << " row " << r.y;
      EXPECT_EQ(filler.Left.U, left.U + 5) << sf.name;
      EXPECT_EQ(filler.Left.V, left.V + 7) << sf.name;
      EXPECT_EQ(filler.Left.S, left.S + 11) << sf.name;
      EXPECT_EQ(filler.Right.X, right.X - 13) << sf.name;
      EXPECT_EQ(filler.Right.U, right.U - 17) << sf.name;
      EXPECT_EQ(filler.Right.V, right.V - 19) << sf.name;
      EXPECT_EQ(filler.Right.S, right.S - 23) << sf.name;
    }
  }
}

// Rows above the clip rectangle draw nothing; stepping the edges over them
// at once must give exactly the pixels of stepping them row by row. The
// same triangle drawn 300 rows lower on a taller screen has no row above
// the top, so its rows are the reference.
TEST_F(PolyFillerTest, RowsAboveTheClipRectangleGiveThePixelsOfRowByRowStepping) {
  constexpr int32_t kShift = 300;
  const std::array<std::array<Corner, 3>, 2> triangles = {{
      {{{300, -kShift, 10, 20}, {50, 400, 200, 40}, {600, 600, 90, 250}}},   // middle corner on screen
      {{{300, -kShift, 10, 20}, {50, -100, 200, 40}, {600, 600, 90, 250}}},  // middle corner above too
  }};
  std::vector<uint32_t> tall(static_cast<size_t>(kW * (kH + kShift)), kBackground);
  TPolyFiller lower;
  lower.BuildRowTables(kW, kH + kShift, 32, kW * 4);
  lower.SetPolyClip(0, kH + kShift - 1, 0, kW - 1);
  lower.SetPolyScreen(tall.data());
  for (const auto& tri : triangles) {
    std::fill(screen.begin(), screen.end(), kBackground);
    std::fill(tall.begin(), tall.end(), kBackground);
    Draw(FillTriTexture, tri);
    std::array<Corner, 3> shifted = tri;
    for (Corner& c : shifted) c.y += kShift;
    Draw(lower, FillTriTexture, shifted);
    ASSERT_EQ(filler.NeedsClip, 1);
    ASSERT_EQ(lower.NeedsClip, 1);
    for (int32_t y = 0; y < kH; ++y) {
      for (int32_t x = 0; x < kW; ++x) {
        ASSERT_EQ(At(x, y), tall[static_cast<size_t>((y + kShift) * kW + x)]) << "at " << x << "," << y;
      }
    }
  }
  EXPECT_GT(std::count_if(screen.begin(), screen.end(), [](uint32_t p) { return p != kBackground; }), 10000);
}

// A corner far above the screen (a face of a hostile object close to the
// eye projects there) costs no span call for the rows it spans above the
// clip rectangle: before, each of them was stepped one call at a time, and
// a few thousand such faces held a frame for minutes.
TEST_F(PolyFillerTest, ACornerFarAboveTheScreenCostsOnlyTheRowsOnIt) {
  static int32_t calls = 0;
  static int32_t lowestRow = 0;
  const SpanProcFn counting = [](TPolyFiller& f, int32_t y) {
    ++calls;
    lowestRow = std::min(lowestRow, y);
    SpanTextureClip(f, y);
  };
  struct Case {
    const char* what;
    std::array<Corner, 3> corners;
    int32_t rows;  // span calls the triangle needs
  };
  const std::array<Case, 3> cases = {{
      {"top corner above", {{{0, -2000000000}, {100, 240}, {0, 240}}}, 241},
      {"two corners above", {{{0, -2000000000}, {100, -1000000000}, {0, 240}}}, 240},
      {"whole triangle above", {{{0, -2000000000}, {100, -1000000000}, {0, -5}}}, 0},
  }};
  for (const Case& c : cases) {
    calls = 0;
    lowestRow = 0;
    TPolyTriangle t{};
    for (size_t k = 0; k < 3; ++k) {
      t.Corners[k].X = c.corners[k].x;
      t.Corners[k].Y = c.corners[k].y;
    }
    t.Texture = texture.data();
    filler.PolyTriangle = t;
    filler.SpanProc = counting;
    filler.ClipSpanProc = counting;
    ScanTriangle(filler);
    // A triangle wholly above still makes its one closing call, on its
    // bottom row.
    EXPECT_LE(calls, std::max(c.rows, 1)) << c.what;
    EXPECT_GE(lowestRow, std::min(c.corners[2].y, 0)) << c.what;
  }
}

// ---- set-up ------------------------------------------------------------------------

TEST(PolyFillerSetup, StartsWithTheDocumentedDefaults) {
  TPolyFiller f;
  EXPECT_EQ(f.PolyClipTop, 0);
  EXPECT_EQ(f.PolyClipBottom, 199);
  EXPECT_EQ(f.PolyClipLeft, 0);
  EXPECT_EQ(f.PolyClipRight, 319);
  EXPECT_EQ(f.PolyFadeStep, 50);
  EXPECT_EQ(f.PolyShadeBias, 50);
  EXPECT_GE(f.ScreenRowOffset.size(), 768u);
}

TEST(PolyFillerSetup, RowTables) {
  TPolyFiller f;
  f.BuildRowTables(640, 480, 32, 2560);
  EXPECT_EQ(f.ScreenRowOffset[479], 479 * 2560);
  EXPECT_EQ(f.TextureRowOffset[479], 479 * 2560);
  EXPECT_EQ(f.ScreenRowOffset[480], 0);

  f.BuildRowTables(640, 0, 32, 9999);  // no rows: nothing changes
  EXPECT_EQ(f.ScreenRowOffset[1], 2560);

  // An overflowing offset throws and leaves the tables as they were.
  EXPECT_THROW(f.BuildRowTables(640, 1000000, 32, 2560), std::overflow_error);
  EXPECT_EQ(f.ScreenRowOffset[1], 2560);
  EXPECT_EQ(f.ScreenRowOffset.size(), 768u);

  // Taller displays grow the tables instead of writing past them.
  f.BuildRowTables(16, 1000, 32, 64);
  ASSERT_GE(f.ScreenRowOffset.size(), 1000u);
  EXPECT_EQ(f.ScreenRowOffset[999], 999 * 64);
}

}  // namespace
}  // namespace tavik
