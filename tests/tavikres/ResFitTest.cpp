// Images of any size and colour kind made into the sizes the archive holds:
// where a fit puts the scaled image, and what comes out of each kind of file
// a person hands in (PNG in colour, grey and with alpha; JPEG in YCbCr,
// grey, CMYK both ways, and turned by its EXIF orientation).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <unistd.h>
#include <stb_image_write.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "assets/TavikArchive.h"
#include "tests/assets/RawJpeg.h"
#include "tools/tavikres/ResCodec.h"
#include "tools/tavikres/ResError.h"
#include "tools/tavikres/ResFit.h"
#include "tools/tavikres/ResImage.h"

namespace tavik {
namespace {

// ---- Where the scaled image lies ------------------------------------------

TEST(ResFitPlacement, EachModeScalesCropsAndPads) {
  const FitBox screen{640, 480, false, FitAlign::Centre};
  const FitBox upScroll{640, 844, true, FitAlign::Top};
  const FitBox downScroll{640, 2340, true, FitAlign::Bottom};
  struct Case {
    const char* Name;
    int32_t W, H;
    FitChoice Choice;
    FitBox Box;
    FitPlacement Want;  // canvas w, h, scaled w, h, left, top
  };
  using enum FitMode;
  const Case cases[] = {
      // A 16:9 photograph fills the screen: 853.3 columns rounded to 853,
      // the odd column cut on the right.
      {"cover wide", 4096, 2304, {Cover, {}}, screen, {640, 480, 853, 480, -107, 0}},
      {"cover tall", 480, 640, {Cover, {}}, screen, {640, 480, 640, 853, 0, -187}},
      {"cover tall, top kept", 480, 640, {Cover, FitAlign::Top}, screen, {640, 480, 640, 853, 0, 0}},
      {"cover tall, bottom kept", 480, 640, {Cover, FitAlign::Bottom}, screen, {640, 480, 640, 853, 0, -373}},
      {"contain wide: bars above and below", 4096, 2304, {Contain, {}}, screen, {640, 480, 640, 360, 0, 60}},
      {"contain tall: bars left and right", 480, 640, {Contain, {}}, screen, {640, 480, 360, 480, 140, 0}},
      {"contain enlarges", 64, 48, {Contain, {}}, screen, {640, 480, 640, 480, 0, 0}},
      {"same size is left as it is", 640, 480, {Cover, {}}, screen, {640, 480, 640, 480, 0, 0}},
      {"width keeps the height of a whole picture", 1000, 1000, {Width, {}}, screen, {640, 640, 640, 640, 0, 0}},
      // The upward scroll rests on the top: short pictures are padded below,
      // tall ones lose their bottom.
      {"width pads an upward scroll below", 1280, 720, {Width, {}}, upScroll, {640, 844, 640, 360, 0, 0}},
      {"width crops an upward scroll's bottom", 640, 2000, {Width, {}}, upScroll, {640, 844, 640, 2000, 0, 0}},
      // The downward scroll rests on the bottom.
      {"width pads a downward scroll above", 1280, 720, {Width, {}}, downScroll, {640, 2340, 640, 360, 0, 1980}},
      {"width crops a downward scroll's top", 640, 3000, {Width, {}}, downScroll, {640, 2340, 640, 3000, 0, -660}},
      {"align overrides the box", 1280, 720, {Width, FitAlign::Centre}, downScroll, {640, 2340, 640, 360, 0, 990}},
      {"a sliver keeps one row", 10000, 1, {Width, {}}, screen, {640, 1, 640, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const FitPlacement p = PlaceFit(c.W, c.H, c.Choice, c.Box);
    EXPECT_EQ(p.CanvasWidth, c.Want.CanvasWidth);
    EXPECT_EQ(p.CanvasHeight, c.Want.CanvasHeight);
    EXPECT_EQ(p.ScaledWidth, c.Want.ScaledWidth);
    EXPECT_EQ(p.ScaledHeight, c.Want.ScaledHeight);
    EXPECT_EQ(p.Left, c.Want.Left);
    EXPECT_EQ(p.Top, c.Want.Top);
  }
}

TEST(ResFitPlacement, ManifestOptions) {
  ManifestLine line;
  EXPECT_FALSE(ParseFitOptions(line));
  line.Options = {{"fit", "width"}, {"align", "bottom"}};
  const auto choice = ParseFitOptions(line);
  ASSERT_TRUE(choice);
  EXPECT_EQ(choice->Mode, FitMode::Width);
  EXPECT_EQ(choice->Align, FitAlign::Bottom);
  line.Options = {{"fit", "center"}};
  EXPECT_THROW((void)ParseFitOptions(line), ResError);
  line.Options = {{"fit", "cover"}, {"align", "left"}};
  EXPECT_THROW((void)ParseFitOptions(line), ResError);
  line.Options = {{"align", "top"}};
  EXPECT_THROW((void)ParseFitOptions(line), ResError);
}

// ---- Each colour kind ------------------------------------------------------

// The upright test picture: 80 x 40, four quadrants in colours far apart,
// so a lossy stream and a resampling keep each one recognisable.
constexpr int32_t kW = 80;
constexpr int32_t kH = 40;
struct Rgb {
  int R, G, B;
};
constexpr Rgb kRed{230, 20, 20}, kGreen{20, 200, 40}, kBlue{30, 30, 220}, kWhite{245, 245, 245};
constexpr Rgb kBlack{0, 0, 0};

struct Quadrants {
  Rgb TopLeft, TopRight, BottomLeft, BottomRight;
};
// The upright picture (top left, top right, bottom left, bottom right), in
// colour and as a greyscale file holds it.
constexpr Quadrants kUpright{kRed, kGreen, kBlue, kWhite};
constexpr Quadrants kUprightGrey{{40, 40, 40}, {110, 110, 110}, {170, 170, 170}, {235, 235, 235}};

// Pixels of a w x h image painted in quadrants.
std::vector<Rgb> Painted(int32_t w, int32_t h, const Quadrants& q) {
  std::vector<Rgb> px(static_cast<size_t>(w * h));
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const bool right = x >= w / 2;
      const bool bottom = y >= h / 2;
      px[static_cast<size_t>(y * w + x)] =
          bottom ? (right ? q.BottomRight : q.BottomLeft) : (right ? q.TopRight : q.TopLeft);
    }
  }
  return px;
}

std::vector<uint8_t> Png(int32_t w, int32_t h, int components, const std::vector<uint8_t>& samples) {
  std::vector<uint8_t> out;
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        auto* sink = static_cast<std::vector<uint8_t>*>(context);
        sink->insert(sink->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
      },
      &out, w, h, components, samples.data(), w * components);
  return out;
}

// An EXIF segment holding only the orientation, in either byte order.
std::vector<uint8_t> ExifOrientationSegment(int orientation, bool littleEndian) {
  std::vector<uint8_t> e{'E', 'x', 'i', 'f', 0, 0};
  const auto u16 = [&](int v) {
    if (littleEndian) {
      e.insert(e.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
    } else {
      e.insert(e.end(), {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
    }
  };
  const auto u32 = [&](int v) {
    if (littleEndian) {
      u16(v & 0xFFFF);
      u16(v >> 16);
    } else {
      u16(v >> 16);
      u16(v & 0xFFFF);
    }
  };
  e.insert(e.end(), littleEndian ? std::initializer_list<uint8_t>{'I', 'I'} : std::initializer_list<uint8_t>{'M', 'M'});
  u16(42);
  u32(8);  // the first directory follows the header
  u16(1);  // one entry
  u16(0x0112);
  u16(3);  // SHORT
  u32(1);
  u16(orientation);
  u16(0);
  u32(0);  // no next directory
  return e;
}

// The test's JPEGs are written at a high quality, so each quadrant keeps
// its colour closely through the lossy stream.
std::vector<uint8_t> Jpeg(int32_t w, int32_t h, const std::vector<uint8_t>& samples,
                          testing::RawJpegOptions options = {}) {
  options.Quality = 95;
  return testing::RawJpeg(w, h, samples, options);
}

std::vector<uint8_t> RgbSamples(const std::vector<Rgb>& px) {
  std::vector<uint8_t> s;
  for (const Rgb& p : px) s.insert(s.end(), {static_cast<uint8_t>(p.R), static_cast<uint8_t>(p.G), static_cast<uint8_t>(p.B)});
  return s;
}

// CMYK samples of the colours: ink = 255 - light, black ink where all
// three inks meet, inverted as Adobe writes them when asked.
std::vector<uint8_t> CmykSamples(const std::vector<Rgb>& px, bool inverted) {
  std::vector<uint8_t> s;
  for (const Rgb& p : px) {
    const int k = 255 - std::max({p.R, p.G, p.B});
    const auto ink = [&](int light) { return k == 255 ? 0 : (255 - light - k) * 255 / (255 - k); };
    for (const int v : {ink(p.R), ink(p.G), ink(p.B), k}) s.push_back(static_cast<uint8_t>(inverted ? 255 - v : v));
  }
  return s;
}

struct ColourKind {
  const char* Name;
  std::vector<uint8_t> File;
  Quadrants Want;  // the upright picture as it must come out
};

std::vector<ColourKind> ColourKinds() {
  const std::vector<Rgb> upright = Painted(kW, kH, kUpright);
  std::vector<uint8_t> grey;
  for (const Rgb& p : Painted(kW, kH, kUprightGrey)) grey.push_back(static_cast<uint8_t>(p.R));
  // Alpha: the left half opaque, the right half half transparent, which
  // over black halves the right quadrants.
  std::vector<uint8_t> rgba;
  for (int32_t i = 0; i < kW * kH; ++i) {
    const Rgb& p = upright[static_cast<size_t>(i)];
    rgba.insert(rgba.end(), {static_cast<uint8_t>(p.R), static_cast<uint8_t>(p.G), static_cast<uint8_t>(p.B),
                             static_cast<uint8_t>(i % kW >= kW / 2 ? 128 : 255)});
  }
  const auto half = [](Rgb c) { return Rgb{c.R * 128 / 255, c.G * 128 / 255, c.B * 128 / 255}; };

  // Stored turned, each with the EXIF orientation that turns it upright;
  // the stored quadrants are worked out by hand from the turn.
  const auto turned = [&](int orientation, bool little, int32_t w, int32_t h, const Quadrants& stored) {
    return Jpeg(w, h, RgbSamples(Painted(w, h, stored)), {.Exif = ExifOrientationSegment(orientation, little)});
  };

  std::vector<ColourKind> kinds;
  kinds.push_back({"PNG colour", Png(kW, kH, 3, RgbSamples(upright)), kUpright});
  kinds.push_back({"PNG grey", Png(kW, kH, 1, grey), kUprightGrey});
  kinds.push_back({"PNG with alpha", Png(kW, kH, 4, rgba), {kRed, half(kGreen), kBlue, half(kWhite)}});
  kinds.push_back({"JPEG YCbCr", Jpeg(kW, kH, RgbSamples(upright)), kUpright});
  kinds.push_back({"JPEG grey", Jpeg(kW, kH, grey, {.In = JCS_GRAYSCALE, .Components = 1}), kUprightGrey});
  kinds.push_back({"JPEG CMYK, Adobe inverted",
                   Jpeg(kW, kH, CmykSamples(upright, true), {.In = JCS_CMYK, .Components = 4, .AdobeMarker = true}),
                   kUpright});
  kinds.push_back({"JPEG CMYK, plain",
                   Jpeg(kW, kH, CmykSamples(upright, false), {.In = JCS_CMYK, .Components = 4, .AdobeMarker = false}),
                   kUpright});
  kinds.push_back({"JPEG YCCK",
                   Jpeg(kW, kH, CmykSamples(upright, true),
                        {.In = JCS_CMYK, .Components = 4, .Stored = JCS_YCCK, .AdobeMarker = true}),
                   kUpright});
  kinds.push_back({"JPEG mirrored (2)", turned(2, false, kW, kH, {kGreen, kRed, kWhite, kBlue}), kUpright});
  kinds.push_back({"JPEG turned half (3)", turned(3, true, kW, kH, {kWhite, kBlue, kGreen, kRed}), kUpright});
  // Orientation 6: stored as the upright picture turned a quarter
  // anticlockwise (the camera turned clockwise), so it is 40 x 80.
  kinds.push_back({"JPEG turned a quarter (6)", turned(6, false, kH, kW, {kGreen, kWhite, kRed, kBlue}), kUpright});
  kinds.push_back({"JPEG turned a quarter back (8)", turned(8, true, kH, kW, {kBlue, kRed, kWhite, kGreen}), kUpright});
  return kinds;
}

// The colour near (x, y), allowing for the lossy streams and the filter's
// overshoot near edges (the probes keep away from them).
void ExpectColour(const RgbaImage& image, int32_t x, int32_t y, Rgb want, const char* where) {
  const uint8_t* p = image.Pixel(x, y);
  EXPECT_NEAR(p[0], want.R, 12) << where << " at " << x << "," << y;
  EXPECT_NEAR(p[1], want.G, 12) << where << " at " << x << "," << y;
  EXPECT_NEAR(p[2], want.B, 12) << where << " at " << x << "," << y;
  EXPECT_EQ(p[3], 255) << where;
}

TEST(ResFitColourKinds, EveryKindDecodesUpright) {
  for (const ColourKind& kind : ColourKinds()) {
    SCOPED_TRACE(kind.Name);
    const RgbaImage image = DecodeImage(kind.File, kind.Name);
    ASSERT_EQ(image.Width, kW);
    ASSERT_EQ(image.Height, kH);
    // Alpha stays until the image is laid over black.
    const RgbaImage opaque = FitImage(image, PlaceFit(kW, kH, {}, {kW, kH}), FitMixing::Light);
    ExpectColour(opaque, 10, 10, kind.Want.TopLeft, "top left");
    ExpectColour(opaque, 70, 10, kind.Want.TopRight, "top right");
    ExpectColour(opaque, 10, 30, kind.Want.BottomLeft, "bottom left");
    ExpectColour(opaque, 70, 30, kind.Want.BottomRight, "bottom right");
  }
}

// The 2:1 picture fitted to the 4:3 screen each way, from every kind.
TEST(ResFitColourKinds, EveryModeFromEveryKind) {
  const FitBox screen{640, 480, false, FitAlign::Centre};
  for (const ColourKind& kind : ColourKinds()) {
    SCOPED_TRACE(kind.Name);
    const RgbaImage image = DecodeImage(kind.File, kind.Name);

    // Cover: 960 x 480, 160 columns cut from each side.
    const RgbaImage cover = FitImage(image, PlaceFit(kW, kH, {FitMode::Cover, {}}, screen), FitMixing::Light);
    ASSERT_EQ(cover.Width, 640);
    ASSERT_EQ(cover.Height, 480);
    ExpectColour(cover, 5, 5, kind.Want.TopLeft, "cover");
    ExpectColour(cover, 634, 474, kind.Want.BottomRight, "cover");
    ExpectColour(cover, 260, 100, kind.Want.TopLeft, "cover");  // the quadrants meet at 320
    ExpectColour(cover, 380, 100, kind.Want.TopRight, "cover");

    // Contain: 640 x 320 between black bars of 80 rows.
    const RgbaImage contain = FitImage(image, PlaceFit(kW, kH, {FitMode::Contain, {}}, screen), FitMixing::Light);
    ExpectColour(contain, 320, 40, kBlack, "contain bar");
    ExpectColour(contain, 320, 440, kBlack, "contain bar");
    ExpectColour(contain, 20, 100, kind.Want.TopLeft, "contain");
    ExpectColour(contain, 620, 380, kind.Want.BottomRight, "contain");

    // Width on a scrolling picture's 844 rows, resting at the top: the 320
    // rows of the picture, black below.
    const FitBox scroll{640, 844, true, FitAlign::Top};
    const RgbaImage width = FitImage(image, PlaceFit(kW, kH, {FitMode::Width, {}}, scroll), FitMixing::Light);
    ASSERT_EQ(width.Height, 844);
    ExpectColour(width, 20, 20, kind.Want.TopLeft, "width");
    ExpectColour(width, 620, 300, kind.Want.BottomRight, "width");
    ExpectColour(width, 320, 400, kBlack, "width padding");
    ExpectColour(width, 320, 843, kBlack, "width padding");
  }
}

// Shrinking mixes pictures as light: a fine black and white check comes out
// mid grey in light, about 188 in sRGB values, not 128. Dot frames mix the
// values as they stand.
TEST(ResFitColourKinds, PicturesMixAsLightDotFramesAsValues) {
  RgbaImage check;
  check.Width = 64;
  check.Height = 64;
  for (int32_t y = 0; y < 64; ++y) {
    for (int32_t x = 0; x < 64; ++x) {
      const uint8_t v = (x + y) % 2 == 0 ? 255 : 0;
      check.Rgba.insert(check.Rgba.end(), {v, v, v, 255});
    }
  }
  const FitPlacement p = PlaceFit(64, 64, {FitMode::Cover, {}}, {8, 8});
  EXPECT_NEAR(FitImage(check, p, FitMixing::Light).Pixel(4, 4)[0], 188, 3);
  EXPECT_NEAR(FitImage(check, p, FitMixing::Levels).Pixel(4, 4)[0], 128, 3);
}

TEST(ResFitColourKinds, BrokenAndHugeJpegsAreRefused) {
  std::vector<uint8_t> header = Jpeg(kW, kH, RgbSamples(Painted(kW, kH, kUpright)));
  header.resize(20);
  EXPECT_THROW((void)DecodeImage(header, "cut.jpg"), ResError);
  EXPECT_THROW(CheckImagePixels(1u << 15, 1u << 14, "huge"), ResError);
  EXPECT_NO_THROW(CheckImagePixels(1u << 14, 1u << 14, "large"));
}

// ---- What pack stores for a picture ------------------------------------------

// Packs one picture line through the picture codec; the record's payload.
std::vector<uint8_t> PackPicture(int32_t slot, const std::vector<uint8_t>& file,
                                 std::map<std::string, std::string> options) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("resfit_test_" + std::to_string(::getpid()) + ".img");
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                              static_cast<std::streamsize>(file.size()));
  ManifestLine line;
  line.Slot = {SlotKind::Picture, slot};
  line.Path = path;
  line.Options = std::move(options);
  const auto entry = std::find_if(kCatalogue.begin(), kCatalogue.end(), [slot](const CatalogueEntry& e) {
    return e.Kind == RecordKind::Jpeg && e.Slot == slot;
  });
  std::vector<std::string> notes;
  std::vector<uint8_t> record;
  try {
    record = PictureCodec().Pack(*entry, line, notes);
  } catch (...) {
    std::filesystem::remove(path);
    throw;
  }
  std::filesystem::remove(path);
  return {record.begin() + kBlobHeaderBytes, record.end()};
}

std::vector<uint8_t> PhotoJpeg(int32_t w, int32_t h, const testing::RawJpegOptions& options = {}) {
  return Jpeg(w, h, RgbSamples(Painted(w, h, kUpright)), options);
}

// A JPEG the loader takes as it is stays byte for byte, with or without a
// fit that leaves it alone; anything that needs turning, fitting or colour
// is re-encoded, and without fit= a wrong size names the choices.
TEST(ResFitPictures, AJpegIsKeptOnlyWhenNothingNeedsDoing) {
  const std::vector<uint8_t> screen = PhotoJpeg(640, 480);
  EXPECT_EQ(PackPicture(15, screen, {}), screen);
  EXPECT_EQ(PackPicture(15, screen, {{"fit", "cover"}}), screen);
  EXPECT_NE(PackPicture(15, screen, {{"fit", "cover"}, {"quality", "80"}}), screen);

  // 640 x 480 when turned
  const std::vector<uint8_t> upright = PhotoJpeg(480, 640, {.Exif = ExifOrientationSegment(6, false)});
  try {
    (void)PackPicture(15, upright, {});
    ADD_FAILURE() << "a turned JPEG stored unchanged would be drawn on its side";
  } catch (const ResError& e) {
    EXPECT_THAT(e.what(), ::testing::HasSubstr("EXIF orientation 6"));
  }
  const JpegHeaderInfo fitted = ProbeJpegHeader(PackPicture(15, upright, {{"fit", "cover"}}));
  EXPECT_EQ(fitted.Width, 640);
  EXPECT_EQ(fitted.Height, 480);

  const std::vector<uint8_t> photo = PhotoJpeg(1600, 900);
  try {
    (void)PackPicture(15, photo, {});
    ADD_FAILURE() << "a 1600-wide JPEG without fit= is refused";
  } catch (const ResError& e) {
    EXPECT_THAT(e.what(), ::testing::HasSubstr("1600 pixels wide"));
    EXPECT_THAT(e.what(), ::testing::HasSubstr(kFitChoices));
  }
  EXPECT_EQ(ProbeJpegHeader(PackPicture(15, photo, {{"fit", "contain"}})).Height, 480);
  // A picture shown whole keeps its height under fit=width; one too tall
  // for any picture is refused before anything is allocated for it.
  EXPECT_EQ(ProbeJpegHeader(PackPicture(15, photo, {{"fit", "width"}})).Height, 360);
  EXPECT_THROW((void)PackPicture(15, PhotoJpeg(16, 160), {{"fit", "width"}}), ResError);

  // Grey streams are ones the loader takes; fitted, they come out colour.
  const auto greyJpeg = [](int32_t w, int32_t h) {
    return Jpeg(w, h, std::vector<uint8_t>(static_cast<size_t>(w * h), 90), {.In = JCS_GRAYSCALE, .Components = 1});
  };
  EXPECT_EQ(PackPicture(15, greyJpeg(640, 480), {{"fit", "cover"}}), greyJpeg(640, 480));
  EXPECT_EQ(ProbeJpegHeader(PackPicture(15, greyJpeg(1280, 960), {{"fit", "cover"}})).ColorSpace, "YCbCr");
}

// A scrolling picture gets the rows its scenes need, padded at the end its
// scroll does not rest on: below for the upward scroll of picture 2, above
// for the downward scroll of picture 31.
TEST(ResFitPictures, ScrollingPicturesRestOnThePicture) {
  const std::vector<uint8_t> photo = PhotoJpeg(1280, 720);  // 640 x 360 when fitted
  struct Case {
    int32_t Slot;
    int32_t Rows;
    int32_t PictureRow;  // a row inside the picture
    int32_t BlackRow;    // a row of padding
  };
  for (const Case c : {Case{2, 844, 100, 700}, Case{31, 2340, 2200, 100}}) {
    SCOPED_TRACE("picture " + std::to_string(c.Slot));
    const RgbaImage image = DecodeImage(PackPicture(c.Slot, photo, {{"fit", "width"}}), "packed");
    ASSERT_EQ(image.Width, 640);
    ASSERT_EQ(image.Height, c.Rows);
    ExpectColour(image, 600, c.PictureRow, c.Slot == 2 ? kGreen : kWhite, "picture");
    ExpectColour(image, 320, c.BlackRow, kBlack, "padding");
  }
  // align= puts it elsewhere.
  const RgbaImage centred =
      DecodeImage(PackPicture(2, photo, {{"fit", "width"}, {"align", "centre"}}), "packed");
  ExpectColour(centred, 320, 100, kBlack, "padding above");
  ExpectColour(centred, 20, 300, kRed, "picture");
}

}  // namespace
}  // namespace tavik
