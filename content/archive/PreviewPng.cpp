/*
 * Renders the generated content to PNG files so it can be inspected by eye. WritePreview builds
 * the assets in turn, hands them to WritePng and folds the results into one flag, so a failed
 * write does not stop the later ones. Dot animations take one more step: RenderDotFrame paints a
 * frame at 640 x 480, and four such frames are shrunk into one sheet.
 */
#include "content/archive/PreviewPng.h"

#include <algorithm>
#include <string>
#include <vector>

#include "png/PngWrite.h"

namespace tavik {

RgbImage RenderDotFrame(const TDotFrame& frame, const TDotSpriteSet& sprites) {
  RgbImage out{640, 480, std::vector<uint32_t>(640 * 480, 0)};
  for (int32_t y = 0; y < kDotRows; ++y)
    for (int32_t x = 0; x < kDotColumns; ++x) {
      const uint8_t cell = frame.At(x, y);
      if (cell < 1 || cell > 3) continue;
      // Nothing clips the sprite: 6 * x + Width must stay within 640 and 6 * y + Height within
      // 480.
      const TDotSprite& s = sprites.Sprite(cell);
      for (int32_t sy = 0; sy < s.Height; ++sy)
        for (int32_t sx = 0; sx < s.Width; ++sx)
          out.Pixels[static_cast<size_t>(6 * y + sy) * 640 + 6 * x + sx] = s.Pixels[static_cast<size_t>(sy * s.Width + sx)];
    }
  return out;
}

bool WritePreview(const std::filesystem::path& dir, const Lettering& font) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  bool ok = true;
  std::string error;
  for (int32_t k = 0; k < 32; ++k) {
    if (!IsShowPicture(k)) continue;
    const RgbImage p = BuildPicture(k, font);
    ok &= WritePng(dir / ("picture" + std::to_string(k) + ".png"), p.Pixels, p.Width, p.Height, error);
  }
  const RgbImage t = BuildEnvironmentTexture();
  ok &= WritePng(dir / "texture.png", t.Pixels, t.Width, t.Height, error);
  const TDotSpriteSet sprites = BuildDotSprites();
  for (int32_t d = 0; d < kDotAnimCount; ++d) {
    const TDotAnim anim = BuildDotAnim(d, font);
    // Four frames spread over the animation, one per quarter of the sheet at
    // half size, in reading order.
    RgbImage sheet{640, 480, std::vector<uint32_t>(640 * 480, 0)};
    for (int32_t i = 0; i < 4; ++i) {
      // From 8 frames up, the pick moves one past the start of its quarter: 8 frames give 1, 3, 5,
      // 7, while 5 give 0, 1, 2, 3. The last pick stays below Count() unless the animation is
      // empty.
      const int32_t f = anim.Count() * i / 4 + (anim.Count() >= 8 ? 1 : 0);
      const RgbImage frame = RenderDotFrame(*anim.Frame(f), sprites);
      for (int32_t y = 0; y < 240; ++y)
        for (int32_t x = 0; x < 320; ++x) {
          // Brightest of each 2 x 2 block, so 5-pixel dots survive the shrink.
          uint32_t best = 0;
          for (int32_t dy = 0; dy < 2; ++dy)
            for (int32_t dx = 0; dx < 2; ++dx)
              best = std::max(best, frame.Pixels[static_cast<size_t>(2 * y + dy) * 640 + 2 * x + dx]);
          sheet.Pixels[static_cast<size_t>(y + (i / 2) * 240) * 640 + x + (i % 2) * 320] = best;
        }
    }
    // Drawn after the frames, so the grey lines replace row 240 and column 320 of the sheet.
    for (int32_t x = 0; x < 640; ++x) sheet.Pixels[240 * 640 + x] = 0x404040;
    for (int32_t y = 0; y < 480; ++y) sheet.Pixels[static_cast<size_t>(y) * 640 + 320] = 0x404040;
    ok &= WritePng(dir / ("dots" + std::to_string(d) + ".png"), sheet.Pixels, 640, 480, error);
  }
  return ok;
}

}  // namespace tavik
