/*
 * Renders generated show content into 0x00RRGGBB pixel buffers and saves them as PNG files.
 * WritePreview drives the rest: it builds the pictures, the texture and the dot animations, has
 * RenderDotFrame draw chosen frames, and passes each finished image to WritePng. A failed write is
 * remembered in the result but does not stop the remaining images.
 */
#include "tools/resgen/PreviewPng.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace tavik {

bool WritePng(const std::filesystem::path& path, std::span<const uint32_t> pixels, int32_t width, int32_t height) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Reached when either structure could not be created; libpng's destroy call accepts a null png
  // here.
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Allocated before setjmp because a longjmp out of libpng must not skip the destructor of an
  // object created after it.
  std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
  // libpng reports an error in the calls below by jumping back here with a nonzero value, so this
  // branch is their shared failure exit.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t w = pixels[static_cast<size_t>(y) * width + x];
      // Bytes are taken from the top down: 0x00FF8040 is stored as FF, 80, 40.
      row[static_cast<size_t>(x) * 3 + 0] = static_cast<uint8_t>(w >> 16);
      row[static_cast<size_t>(x) * 3 + 1] = static_cast<uint8_t>(w >> 8);
      row[static_cast<size_t>(x) * 3 + 2] = static_cast<uint8_t>(w);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

RgbImage RenderDotFrame(const TDotFrame& frame, const TDotSpriteSet& sprites) {
  RgbImage out{640, 480, std::vector<uint32_t>(640 * 480, 0)};
  for (int32_t y = 0; y < kDotRows; ++y)
    for (int32_t x = 0; x < kDotColumns; ++x) {
      const uint8_t cell = frame.At(x, y);
      // Only cells 1 to 3 name a sprite; other values leave the black background.
      if (cell < 1 || cell > 3) continue;
      const TDotSprite& s = sprites.Sprite(cell);
      // Cells are 6 pixels apart, so where a larger sprite reaches into its neighbour the cell
      // drawn later wins. Grid and sprite sizes must keep every pixel inside 640 x 480, as the
      // index is not checked.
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
  for (int32_t k = 0; k < 32; ++k) {
    if (!IsShowPicture(k)) continue;
    const RgbImage p = BuildPicture(k, font);
    ok &= WritePng(dir / ("picture" + std::to_string(k) + ".png"), p.Pixels, p.Width, p.Height);
  }
  const RgbImage t = BuildEnvironmentTexture();
  ok &= WritePng(dir / "texture.png", t.Pixels, t.Width, t.Height);
  const TDotSpriteSet sprites = BuildDotSprites();
  for (int32_t d = 0; d < kShowDotAnimCount; ++d) {
    const TDotAnim anim = BuildDotAnim(d, font);
    // Four frames spread over the animation, one per quarter of the sheet at
    // half size, in reading order.
    RgbImage sheet{640, 480, std::vector<uint32_t>(640 * 480, 0)};
    for (int32_t i = 0; i < 4; ++i) {
      // With 40 frames this picks 1, 11, 21 and 31. The extra 1 is added only from 8 frames up,
      // where the last pick stays in range (6 + 1 = 7 of 8); 4 frames give 0, 1, 2 and 3.
      const int32_t f = anim.Count() * i / 4 + (anim.Count() >= 8 ? 1 : 0);
      const RgbImage frame = RenderDotFrame(*anim.Frame(f), sprites);
      for (int32_t y = 0; y < 240; ++y)
        for (int32_t x = 0; x < 320; ++x) {
          // Brightest of each 2 x 2 block, so 5-pixel dots survive the shrink.
          uint32_t best = 0;
          // Whole words are compared, so red outranks green and blue: 0x010000 beats 0x00FFFF.
          for (int32_t dy = 0; dy < 2; ++dy)
            for (int32_t dx = 0; dx < 2; ++dx)
              best = std::max(best, frame.Pixels[static_cast<size_t>(2 * y + dy) * 640 + 2 * x + dx]);
          sheet.Pixels[static_cast<size_t>(y + (i / 2) * 240) * 640 + x + (i % 2) * 320] = best;
        }
    }
    // The grey dividers are drawn last and cover the first row of the lower quarters and the first
    // column of the right ones.
    for (int32_t x = 0; x < 640; ++x) sheet.Pixels[240 * 640 + x] = 0x404040;
    for (int32_t y = 0; y < 480; ++y) sheet.Pixels[static_cast<size_t>(y) * 640 + 320] = 0x404040;
    ok &= WritePng(dir / ("dots" + std::to_string(d) + ".png"), sheet.Pixels, 640, 480);
  }
  return ok;
}

}  // namespace tavik
