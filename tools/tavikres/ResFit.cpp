#include "tools/tavikres/ResFit.h"

#include <algorithm>
#include <cstring>

#include <stb_image_resize.h>

#include "tools/tavikres/ResError.h"

namespace tavik {

namespace {

// a * b / c rounded to nearest, at least 1 (a scaled side never vanishes)
// and at most 2^30, which only an absurdly thin image reaches and which
// keeps the placement's sums inside 32 bits.
int32_t ScaledSide(int64_t a, int64_t b, int64_t c) {
  return static_cast<int32_t>(std::clamp<int64_t>((2 * a * b + c) / (2 * c), 1, int64_t{1} << 30));
}

// Rounds towards minus infinity, so an odd excess of a cropped side puts the
// extra column on the same side as an odd padding does.
int32_t HalfFloor(int32_t v) { return v >= 0 ? v / 2 : -((1 - v) / 2); }

// The image's colours laid over black, three bytes a pixel (red first).
std::vector<uint8_t> RgbOverBlack(const RgbaImage& image) {
  const std::vector<uint32_t> words = ImageToWords(image);
  std::vector<uint8_t> rgb(words.size() * 3);
  for (size_t i = 0; i < words.size(); ++i) {
    rgb[i * 3] = static_cast<uint8_t>(words[i] >> 16);
    rgb[i * 3 + 1] = static_cast<uint8_t>(words[i] >> 8);
    rgb[i * 3 + 2] = static_cast<uint8_t>(words[i]);
  }
  return rgb;
}

}  // namespace

std::optional<FitChoice> ParseFitOptions(const ManifestLine& line) {
  const auto fit = line.Options.find("fit");
  const auto align = line.Options.find("align");
  if (fit == line.Options.end()) {
    if (align != line.Options.end()) throw ResError("align= needs fit=");
    return std::nullopt;
  }
  FitChoice choice;
  if (fit->second == "cover") {
    choice.Mode = FitMode::Cover;
  } else if (fit->second == "contain") {
    choice.Mode = FitMode::Contain;
  } else if (fit->second == "width") {
    choice.Mode = FitMode::Width;
  } else {
    throw ResError("fit= must be cover, contain or width, not '" + fit->second + "'");
  }
  if (align != line.Options.end()) {
    if (align->second == "top") {
      choice.Align = FitAlign::Top;
    } else if (align->second == "centre" || align->second == "center") {
      choice.Align = FitAlign::Centre;
    } else if (align->second == "bottom") {
      choice.Align = FitAlign::Bottom;
    } else {
      throw ResError("align= must be top, centre or bottom, not '" + align->second + "'");
    }
  }
  return choice;
}

FitPlacement PlaceFit(int32_t width, int32_t height, const FitChoice& choice, const FitBox& box) {
  FitPlacement p;
  p.CanvasWidth = box.Width;
  p.CanvasHeight = box.Height;
  // Compared as cross products: the image is at least as wide, for its
  // height, as the box.
  const bool wider = int64_t{width} * box.Height >= int64_t{height} * box.Width;
  const bool heightBinds = choice.Mode == FitMode::Cover ? wider : choice.Mode == FitMode::Contain && !wider;
  if (heightBinds) {
    p.ScaledHeight = box.Height;
    p.ScaledWidth = ScaledSide(width, box.Height, height);
  } else {
    p.ScaledWidth = box.Width;
    p.ScaledHeight = ScaledSide(height, box.Width, width);
  }
  if (choice.Mode == FitMode::Width && !box.HeightFixed) p.CanvasHeight = p.ScaledHeight;
  p.Left = HalfFloor(p.CanvasWidth - p.ScaledWidth);
  switch (choice.Align.value_or(box.Align)) {
    case FitAlign::Top: p.Top = 0; break;
    case FitAlign::Centre: p.Top = HalfFloor(p.CanvasHeight - p.ScaledHeight); break;
    case FitAlign::Bottom: p.Top = p.CanvasHeight - p.ScaledHeight; break;
  }
  return p;
}

RgbaImage FitImage(const RgbaImage& image, const FitPlacement& p, FitMixing mixing) {
  const std::vector<uint8_t> source = RgbOverBlack(image);
  const size_t canvasStride = static_cast<size_t>(p.CanvasWidth) * 3;
  std::vector<uint8_t> canvas(canvasStride * static_cast<size_t>(p.CanvasHeight), 0);
  // The part of the canvas the scaled image covers.
  const int32_t x0 = std::max(0, p.Left);
  const int32_t x1 = std::min(p.CanvasWidth, p.Left + p.ScaledWidth);
  const int32_t y0 = std::max(0, p.Top);
  const int32_t y1 = std::min(p.CanvasHeight, p.Top + p.ScaledHeight);
  if (x0 < x1 && y0 < y1) {
    uint8_t* out = canvas.data() + static_cast<size_t>(y0) * canvasStride + static_cast<size_t>(x0) * 3;
    if (p.ScaledWidth == image.Width && p.ScaledHeight == image.Height) {
      // Not scaled: a plain copy, so nothing is blurred by a filter at 1:1.
      for (int32_t y = y0; y < y1; ++y) {
        const size_t from = (static_cast<size_t>(y - p.Top) * static_cast<size_t>(image.Width) +
                             static_cast<size_t>(x0 - p.Left)) * 3;
        std::memcpy(out + static_cast<size_t>(y - y0) * canvasStride, &source[from], static_cast<size_t>(x1 - x0) * 3);
      }
    } else {
      // The covered part of the canvas is resampled from the matching part
      // of the image, given in the resizer's 0..1 coordinates, so a crop
      // costs nothing and keeps the scale exact.
      const auto s = [&](int32_t at, int32_t offset, int32_t scaled) {
        return static_cast<float>(static_cast<double>(at - offset) / scaled);
      };
      const int ok = stbir_resize_region(
          source.data(), image.Width, image.Height, image.Width * 3, out, x1 - x0, y1 - y0,
          static_cast<int>(canvasStride), STBIR_TYPE_UINT8, 3, STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP,
          STBIR_EDGE_CLAMP, STBIR_FILTER_DEFAULT, STBIR_FILTER_DEFAULT,
          mixing == FitMixing::Light ? STBIR_COLORSPACE_SRGB : STBIR_COLORSPACE_LINEAR, nullptr,
          s(x0, p.Left, p.ScaledWidth), s(y0, p.Top, p.ScaledHeight), s(x1, p.Left, p.ScaledWidth),
          s(y1, p.Top, p.ScaledHeight));
      if (ok == 0) throw ResError("image resampling failed");
    }
  }
  RgbaImage fitted;
  fitted.Width = p.CanvasWidth;
  fitted.Height = p.CanvasHeight;
  fitted.Rgba.resize(static_cast<size_t>(p.CanvasWidth) * static_cast<size_t>(p.CanvasHeight) * 4);
  for (size_t i = 0; i * 3 < canvas.size(); ++i) {
    std::memcpy(&fitted.Rgba[i * 4], &canvas[i * 3], 3);
    fitted.Rgba[i * 4 + 3] = 255;
  }
  return fitted;
}

}  // namespace tavik
