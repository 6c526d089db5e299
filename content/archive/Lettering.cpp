// Text to coverage masks through stb_truetype, and the mask operations the
// pictures use for outlines and glows.
#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "content/archive/Paint.h"
#include "content/archive/ShowContent.h"

namespace tavik {

// stbtt_fontinfo keeps a pointer into the font data instead of copying it, so Bytes must live as
// long as Info and must not be resized once stbtt_InitFont has run.
struct Lettering::Impl {
  std::vector<unsigned char> Bytes;
  stbtt_fontinfo Info{};
  int32_t CapHeightUnits = 0;
  int32_t AscentUnits = 0;
  // Negative when the font reaches below its baseline; RenderLine flips the sign to get a height.
  int32_t DescentUnits = 0;
};

Lettering::Lettering() : FImpl(std::make_unique<Impl>()) {}
// Defined where Impl is complete, since destroying the pointer needs the full type.
Lettering::~Lettering() = default;

std::unique_ptr<Lettering> Lettering::Load(std::string_view path, std::string& error) {
  std::ifstream in{std::string(path), std::ios::binary};
  if (!in) {
    error = "cannot open the lettering font " + std::string(path) +
            " (install the Debian package fonts-dejavu-core)";
    return nullptr;
  }
  std::unique_ptr<Lettering> font(new Lettering());
  font->FImpl->Bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  auto& impl = *font->FImpl;
  // stb_truetype is given no length, so a file too short for the 12-byte font header is turned
  // away before any of it is parsed.
  const int offset = impl.Bytes.size() >= 12 ? stbtt_GetFontOffsetForIndex(impl.Bytes.data(), 0) : -1;
  if (offset < 0 || !stbtt_InitFont(&impl.Info, impl.Bytes.data(), offset)) {
    error = "the lettering font " + std::string(path) + " is not a TrueType font";
    return nullptr;
  }
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // y1 is the top of the H above the baseline; RenderLine divides by it, so zero or less is
  // refused here.
  if (!stbtt_GetCodepointBox(&impl.Info, 'H', &x0, &y0, &x1, &y1) || y1 <= 0) {
    error = "the lettering font " + std::string(path) + " has no capital H to measure";
    return nullptr;
  }
  impl.CapHeightUnits = y1;
  int lineGap = 0;
  stbtt_GetFontVMetrics(&impl.Info, &impl.AscentUnits, &impl.DescentUnits, &lineGap);
  return font;
}

CoverageMask Lettering::RenderLine(std::string_view text, float capHeight, float tracking, int32_t pad) const {
  const auto& impl = *FImpl;
  // Text is sized by its capitals: an H of 1400 units at capHeight 28 gives a scale of 0.02.
  const float scale = capHeight / static_cast<float>(impl.CapHeightUnits);
  const float ascent = static_cast<float>(impl.AscentUnits) * scale;
  const float descent = static_cast<float>(-impl.DescentUnits) * scale;

  // Lay the glyphs out on a generous canvas first, then crop to the ink.
  float width = 0;
  // Adds the same advances, tracking and kerning as the drawing loop below; if the two drift
  // apart, letters can run off the canvas and be dropped. Each byte is one code point, cast
  // through unsigned char so that values above 127 stay positive.
  for (size_t i = 0; i < text.size(); ++i) {
    int advance = 0, lsb = 0;
    stbtt_GetCodepointHMetrics(&impl.Info, static_cast<unsigned char>(text[i]), &advance, &lsb);
    width += static_cast<float>(advance) * scale + tracking;
    if (i + 1 < text.size())
      width += static_cast<float>(stbtt_GetCodepointKernAdvance(&impl.Info, static_cast<unsigned char>(text[i]),
                                                                 static_cast<unsigned char>(text[i + 1]))) *
               scale;
  }
  const int32_t margin = 4 + pad;
  CoverageMask full;
  full.Width = static_cast<int32_t>(std::ceil(width)) + 2 * margin + 4;
  full.Height = static_cast<int32_t>(std::ceil(ascent + descent)) + 2 * margin + 4;
  full.Alpha.assign(static_cast<size_t>(full.Width) * full.Height, 0);

  std::vector<unsigned char> glyph;
  float pen = static_cast<float>(margin);
  const float baseline = static_cast<float>(margin) + ascent;
  const int32_t baseRow = static_cast<int32_t>(std::floor(baseline));
  const float shiftY = baseline - static_cast<float>(baseRow);
  for (size_t i = 0; i < text.size(); ++i) {
    const int cp = static_cast<unsigned char>(text[i]);
    const int32_t penCol = static_cast<int32_t>(std::floor(pen));
    // The fraction goes to the rasteriser so that spacing is not rounded to whole pixels: a pen at
    // 12.75 draws from column 12 shifted by 0.75.
    const float shiftX = pen - static_cast<float>(penCol);
    int gx0 = 0, gy0 = 0, gx1 = 0, gy1 = 0;
    stbtt_GetCodepointBitmapBoxSubpixel(&impl.Info, cp, scale, scale, shiftX, shiftY, &gx0, &gy0, &gx1, &gy1);
    const int gw = gx1 - gx0, gh = gy1 - gy0;
    // A space has an empty box: nothing to draw, but the pen still advances below.
    if (gw > 0 && gh > 0) {
      glyph.assign(static_cast<size_t>(gw) * gh, 0);
      stbtt_MakeCodepointBitmapSubpixel(&impl.Info, glyph.data(), gw, gh, gw, scale, scale, shiftX, shiftY, cp);
      for (int gy = 0; gy < gh; ++gy)
        for (int gx = 0; gx < gw; ++gx) {
          const int32_t x = penCol + gx0 + gx, y = baseRow + gy0 + gy;
          if (x < 0 || y < 0 || x >= full.Width || y >= full.Height) continue;
          uint8_t& cell = full.Alpha[static_cast<size_t>(y) * full.Width + x];
          // Overlapping glyph edges: keep the stronger coverage, never sum past full.
          cell = std::max(cell, glyph[static_cast<size_t>(gy) * gw + gx]);
        }
    }
    int advance = 0, lsb = 0;
    stbtt_GetCodepointHMetrics(&impl.Info, cp, &advance, &lsb);
    pen += static_cast<float>(advance) * scale + tracking;
    if (i + 1 < text.size())
      pen += static_cast<float>(stbtt_GetCodepointKernAdvance(&impl.Info, cp, static_cast<unsigned char>(text[i + 1]))) *
             scale;
  }

  int32_t minX = full.Width, minY = full.Height, maxX = -1, maxY = -1;
  for (int32_t y = 0; y < full.Height; ++y)
    for (int32_t x = 0; x < full.Width; ++x)
      if (full.Alpha[static_cast<size_t>(y) * full.Width + x]) {
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
      }
  CoverageMask out;
  // No ink, as for an empty or all-space text: return a blank mask, 1 x 1 at pad 0, instead of
  // cropping to inverted bounds.
  if (maxX < 0) {
    out.Width = out.Height = 2 * pad + 1;
    out.Alpha.assign(static_cast<size_t>(out.Width) * out.Height, 0);
    return out;
  }
  // Both bounds are inclusive, hence the + 1: ink in columns 10 to 29 with pad 3 gives 26 columns,
  // the ink starting at column 3.
  out.Width = maxX - minX + 1 + 2 * pad;
  out.Height = maxY - minY + 1 + 2 * pad;
  out.Alpha.assign(static_cast<size_t>(out.Width) * out.Height, 0);
  for (int32_t y = minY; y <= maxY; ++y)
    for (int32_t x = minX; x <= maxX; ++x)
      out.Alpha[static_cast<size_t>(y - minY + pad) * out.Width + (x - minX + pad)] =
          full.Alpha[static_cast<size_t>(y) * full.Width + x];
  return out;
}

namespace paint {

// Gives each pixel the strongest coverage within radius of it. The mask keeps its size, so the pad
// given to RenderLine must leave room for the growth.
CoverageMask Dilate(const CoverageMask& mask, int32_t radius) {
  CoverageMask out = mask;
  for (int32_t y = 0; y < mask.Height; ++y)
    for (int32_t x = 0; x < mask.Width; ++x) {
      int32_t best = 0;
      for (int32_t dy = -radius; dy <= radius && best < 255; ++dy)
        for (int32_t dx = -radius; dx <= radius; ++dx) {
          // Rounds the brush: at radius 2 the offset (1, 1) counts, while (2, 1) has 5 > 4 and
          // does not.
          if (dx * dx + dy * dy > radius * radius) continue;
          best = std::max<int32_t>(best, mask.At(x + dx, y + dy));
        }
      out.Alpha[static_cast<size_t>(y) * mask.Width + x] = static_cast<uint8_t>(best);
    }
  return out;
}

// Three box averages in a row come close to a Gaussian. Ink can spread up to 3 x radius pixels
// each way but the mask does not grow, so any spread beyond its edge is lost.
CoverageMask Blur(const CoverageMask& mask, int32_t radius) {
  CoverageMask out = mask;
  std::vector<int32_t> line;
  const int32_t window = 2 * radius + 1;
  for (int32_t pass = 0; pass < 3; ++pass) {
    // Horizontal, then vertical, each a running sum over the window.
    for (int32_t y = 0; y < out.Height; ++y) {
      // Results wait in line until the row is done, because the sum still has to subtract the old
      // values behind x.
      line.assign(out.Width, 0);
      int32_t sum = 0;
      for (int32_t x = -radius; x <= radius; ++x) sum += out.At(x, y);
      for (int32_t x = 0; x < out.Width; ++x) {
        line[x] = sum / window;
        // At radius 2, stepping from x = 10 to 11 adds column 13 and drops column 8.
        sum += out.At(x + radius + 1, y) - out.At(x - radius, y);
      }
      for (int32_t x = 0; x < out.Width; ++x) out.Alpha[static_cast<size_t>(y) * out.Width + x] = static_cast<uint8_t>(line[x]);
    }
    for (int32_t x = 0; x < out.Width; ++x) {
      line.assign(out.Height, 0);
      int32_t sum = 0;
      for (int32_t y = -radius; y <= radius; ++y) sum += out.At(x, y);
      for (int32_t y = 0; y < out.Height; ++y) {
        line[y] = sum / window;
        sum += out.At(x, y + radius + 1) - out.At(x, y - radius);
      }
      for (int32_t y = 0; y < out.Height; ++y) out.Alpha[static_cast<size_t>(y) * out.Width + x] = static_cast<uint8_t>(line[y]);
    }
  }
  return out;
}

}  // namespace paint
}  // namespace tavik
