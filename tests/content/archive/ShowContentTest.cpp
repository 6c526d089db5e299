// The default show's content: the archive it makes is well formed and holds
// what the scenes need, the bytes are the same on every run, the object fits
// the engine's depth window at every angle, and the artwork is artwork (each
// picture its own, each dot animation moving, the texture a chrome scene).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include "assets/TavikArchive.h"
#include "content/archive/ShowContent.h"

namespace tavik {
namespace {

const Lettering& Font() {
  static const std::unique_ptr<Lettering> font = [] {
    std::string error;
    auto f = Lettering::Load(kDefaultFontPath, error);
    if (!f) ADD_FAILURE() << error;
    return f;
  }();
  return *font;
}

const std::vector<uint8_t>& Archive() {
  static const std::vector<uint8_t> bytes = BuildDefaultArchive(Font());
  return bytes;
}

TEST(ShowContentFont, MissingFontIsReportedWithThePackageToInstall) {
  std::string error;
  EXPECT_EQ(Lettering::Load("/nonexistent/NoSuchFont.ttf", error), nullptr);
  EXPECT_NE(error.find("/nonexistent/NoSuchFont.ttf"), std::string::npos) << error;
  EXPECT_NE(error.find("fonts-dejavu-core"), std::string::npos) << error;
}

TEST(ShowContentFont, GeneratorWithoutItsFontStopsWithAClearMessage) {
  const std::string out = ::testing::TempDir() + "resgen-nofont.res";
  std::remove(out.c_str());
  const std::string command = std::string(TAVIK_TEST_RUN TAVIK_RESGEN_PATH) + " --font /nonexistent/NoSuchFont.ttf " + out + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  const int status = pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(output.find("cannot open the lettering font /nonexistent/NoSuchFont.ttf"), std::string::npos) << output;
  // Nothing half-written is left behind for the show to trip over.
  EXPECT_EQ(std::fopen(out.c_str(), "rb"), nullptr);
}

TEST(ShowContentArchive, PassesTheFormatChecksAndHoldsWhatTheScenesNeed) {
  const ArchiveWalk walk = WalkArchive(Archive());
  ASSERT_EQ(walk.Records.size(), static_cast<size_t>(kArchiveRecordCount));
  EXPECT_TRUE(walk.Ok());
  EXPECT_EQ(walk.TrailingBytes, 0);
  // A few MB: every picture is a JPEG at quality 90.
  EXPECT_LT(walk.FileBytes, 8 * 1024 * 1024);
  for (const RecordInfo& r : walk.Records) {
    SCOPED_TRACE("step " + std::to_string(r.Step) + " slot " + std::to_string(r.Slot));
    EXPECT_TRUE(r.Problems.empty()) << r.Problems.front();
    EXPECT_EQ(r.Code, 0);
    if (r.Kind == RecordKind::Dot) {
      EXPECT_GE(r.FrameCount, script::FramesNeeded(r.Slot));
    }
    if (r.Kind != RecordKind::Jpeg) continue;
    ASSERT_TRUE(r.Jpeg.has_value());
    EXPECT_EQ(r.Jpeg->Width, 640);
    EXPECT_EQ(r.Jpeg->ColorSpace, "YCbCr");
    const int32_t h = r.Jpeg->Height;
    switch (r.Slot) {
      case 2: case 25: case 28:  // scrolled 364 rows; even requests decode into the 850-row buffer
        EXPECT_GE(h, 844);
        EXPECT_LE(h, 850);
        break;
      case 24: case 27:  // scrolled 364 rows; odd requests, 2340-row buffer
        EXPECT_GE(h, 844);
        EXPECT_LE(h, 2340);
        break;
      case 29:  // one row per 24 ms of a 7680 ms pattern past the first 480
        EXPECT_GE(h, 480 + 7680 / 24);
        EXPECT_LE(h, 2340);
        break;
      case 31:
        EXPECT_EQ(h, 2340);
        break;
      default:
        EXPECT_EQ(h, 480);
    }
  }
}

TEST(ShowContentArchive, IsTheSameBytesOnEveryRun) {
  const std::vector<uint8_t> again = BuildDefaultArchive(Font());
  ASSERT_EQ(again.size(), Archive().size());
  EXPECT_TRUE(again == Archive());
}

// The engine's table entry: sine or cosine of hundredths of a degree times
// 1024, rounded to nearest with ties to even.
int32_t Table(double (*fn)(double), int32_t a) {
  return static_cast<int32_t>(std::nearbyint(fn(a / 100.0 * 3.14159265358979323846 / 180.0) * 1024.0));
}

struct BuiltObject {
  std::vector<std::array<int32_t, 3>> Verts;  // after the engine's scale of one half
  std::vector<std::array<int32_t, 3>> Faces;  // 0-based
};
BuiltObject Build(const std::vector<uint8_t>& body) {
  BuiltObject o;
  const int32_t v = ReadLE16s(body.data()), f = ReadLE16s(body.data() + 2);
  const uint8_t* p = body.data() + 4;
  for (int32_t i = 0; i < v; ++i, p += 6)
    o.Verts.push_back({static_cast<int32_t>(std::nearbyint(ReadLE16s(p) * 0.5)),
                       static_cast<int32_t>(std::nearbyint(ReadLE16s(p + 2) * 0.5)),
                       static_cast<int32_t>(std::nearbyint(ReadLE16s(p + 4) * 0.5))});
  for (int32_t i = 0; i < f; ++i, p += 6) o.Faces.push_back({ReadLE16s(p) - 1, ReadLE16s(p + 2) - 1, ReadLE16s(p + 4) - 1});
  return o;
}

TEST(ShowContentObject, FitsTheDepthWindowAtEveryAngleAndIsAboutAHundredFiftyPixelsWide) {
  const std::vector<uint8_t> body = BuildDefaultObject();
  ASSERT_FALSE(ValidateV3DBody(body).has_value()) << *ValidateV3DBody(body);
  const BuiltObject o = Build(body);
  EXPECT_EQ(body.size(), 4 + 6 * o.Verts.size() + 6 * o.Faces.size());
  EXPECT_GE(o.Faces.size(), 300u);
  EXPECT_LE(o.Faces.size(), 2100u);

  int32_t nearest = 0, farthest = 0, widest = 0;
  for (int32_t a = 0; a < 36000; ++a) {
    const int32_t s = Table(std::sin, a), c = Table(std::cos, a);
    int32_t left = 1 << 30, right = -(1 << 30);
    for (const auto& v : o.Verts) {
      const int32_t x = (v[0] * c - v[2] * s) >> 10;
      const int32_t z = (v[2] * c + v[0] * s) >> 10;
      nearest = std::min(nearest, z), farthest = std::max(farthest, z);
      const int32_t sx = static_cast<int32_t>(std::nearbyint(static_cast<double>(x * 250) / (400 + z)));
      left = std::min(left, sx), right = std::max(right, sx);
    }
    widest = std::max(widest, right - left);
  }
  EXPECT_GE(nearest, -400);
  EXPECT_LE(farthest, 999);
  EXPECT_GE(widest, 130);
  EXPECT_LE(widest, 200);
}

TEST(ShowContentObject, FacesWindOutwardSoTheSkyLandsOnTopOfTheChrome) {
  // The engine's face normal is (B - A) x (C - A); outward normals enclose a
  // positive volume: the sum of A . (B x C) over the faces.
  const BuiltObject o = Build(BuildDefaultObject());
  double volume = 0;
  for (const auto& f : o.Faces) {
    const auto& a = o.Verts[static_cast<size_t>(f[0])];
    const auto& b = o.Verts[static_cast<size_t>(f[1])];
    const auto& c = o.Verts[static_cast<size_t>(f[2])];
    volume += static_cast<double>(a[0]) * (static_cast<double>(b[1]) * c[2] - static_cast<double>(b[2]) * c[1]) -
              static_cast<double>(a[1]) * (static_cast<double>(b[0]) * c[2] - static_cast<double>(b[2]) * c[0]) +
              static_cast<double>(a[2]) * (static_cast<double>(b[0]) * c[1] - static_cast<double>(b[1]) * c[0]);
  }
  EXPECT_GT(volume, 0.0);
}

struct Mean {
  double R = 0, G = 0, B = 0;
};
Mean RowMean(const RgbImage& img, int32_t y) {
  Mean m;
  for (int32_t x = 0; x < img.Width; ++x) {
    const uint32_t w = img.Pixels[static_cast<size_t>(y) * img.Width + x];
    m.R += (w >> 16) & 255, m.G += (w >> 8) & 255, m.B += w & 255;
  }
  m.R /= img.Width, m.G /= img.Width, m.B /= img.Width;
  return m;
}

TEST(ShowContentTexture, IsSkyAboveABrightHorizonAboveDarkGround) {
  const RgbImage t = BuildEnvironmentTexture();
  ASSERT_EQ(t.Width, 256);
  ASSERT_EQ(t.Height, 256);
  const Mean sky = RowMean(t, 60), horizon = RowMean(t, 128), ground = RowMean(t, 200);
  EXPECT_GT(sky.B, sky.R + 40);
  EXPECT_GT(horizon.R + horizon.G + horizon.B, 3 * 220);
  EXPECT_LT(ground.R + ground.G + ground.B, sky.R + sky.G + sky.B - 150);
}

// A 40 x 30 thumbnail of the top 480 rows, for comparing pictures.
std::vector<double> Thumb(const RgbImage& img) {
  std::vector<double> out(40 * 30 * 3, 0.0);
  for (int32_t y = 0; y < 480; ++y)
    for (int32_t x = 0; x < 640; ++x) {
      const uint32_t w = img.Pixels[static_cast<size_t>(y) * 640 + x];
      double* cell = &out[static_cast<size_t>((y / 16) * 40 + x / 16) * 3];
      cell[0] += (w >> 16) & 255, cell[1] += (w >> 8) & 255, cell[2] += w & 255;
    }
  for (double& v : out) v /= 256.0;
  return out;
}

TEST(ShowContentPictures, AreDistinctAndNotFlat) {
  std::vector<std::pair<int32_t, std::vector<double>>> thumbs;
  for (int32_t k = 0; k < 32; ++k) {
    if (!IsShowPicture(k)) continue;
    const RgbImage p = BuildPicture(k, Font());
    ASSERT_EQ(p.Width, 640);
    ASSERT_EQ(p.Height, ShowPictureHeight(k));
    const std::vector<double> t = Thumb(p);
    double mean = 0, var = 0;
    for (double v : t) mean += v;
    mean /= static_cast<double>(t.size());
    for (double v : t) var += (v - mean) * (v - mean);
    EXPECT_GT(std::sqrt(var / static_cast<double>(t.size())), 12.0) << "picture " << k << " is nearly flat";
    thumbs.emplace_back(k, t);
  }
  EXPECT_EQ(thumbs.size(), 29u);
  for (size_t i = 0; i < thumbs.size(); ++i)
    for (size_t j = i + 1; j < thumbs.size(); ++j) {
      double diff = 0;
      for (size_t n = 0; n < thumbs[i].second.size(); ++n) diff += std::abs(thumbs[i].second[n] - thumbs[j].second[n]);
      diff /= static_cast<double>(thumbs[i].second.size());
      EXPECT_GT(diff, 10.0) << "pictures " << thumbs[i].first << " and " << thumbs[j].first << " look alike";
    }
}

TEST(ShowContentDots, EveryAnimationMovesThroughEveryFrameItIsShown) {
  for (int32_t d = 0; d < kDotAnimCount; ++d) {
    SCOPED_TRACE("animation " + std::to_string(d));
    const TDotAnim anim = BuildDotAnim(d, Font());
    ASSERT_GE(anim.Count(), script::FramesNeeded(d));
    for (int32_t f = 0; f < anim.Count(); ++f) {
      const TDotFrame& frame = *anim.Frame(f);
      int32_t inked = 0;
      for (uint8_t cell : frame.Cells) {
        ASSERT_LE(cell, 3);
        inked += cell != 0;
      }
      // Shapes, not an empty screen and not a field of noise.
      EXPECT_GT(inked, 20) << "frame " << f;
      EXPECT_LT(inked, kDotFrameCells * 6 / 10) << "frame " << f;
      if (f > 0) {
        EXPECT_NE(frame.Cells, anim.Frame(f - 1)->Cells) << "frame " << f << " repeats its predecessor";
      }
    }
  }
}

TEST(ShowContentDots, SpritesFitTheCellAndKeepEveryChannelLit) {
  for (const TDotSpriteSet& set : {BuildDotSprites(), BuildRedDotSprites()}) {
    const std::vector<uint8_t> payload = EncodeSpriteSet(set);
    EXPECT_FALSE(ValidateSpriteSet(payload).has_value());
    for (int32_t n = 1; n <= 3; ++n) {
      const TDotSprite& s = set.Sprite(n);
      EXPECT_LE(s.Width, 6);
      EXPECT_LE(s.Height, 6);
      // A stepping draw leaves a channel whose sprite byte is 0 alone; a lit
      // pixel must have all three, or its dot would show in a tint.
      for (int32_t i = 0; i < s.Width * s.Height; ++i) {
        const uint32_t w = s.Pixels[static_cast<size_t>(i)];
        if (w != 0) {
          EXPECT_TRUE((w & 0xFF) && (w & 0xFF00) && (w & 0xFF0000)) << std::hex << w;
        }
      }
    }
  }
}

}  // namespace
}  // namespace tavik
