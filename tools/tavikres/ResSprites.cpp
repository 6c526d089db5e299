/*
 * Cuts an image of three cells into a sprite set and lays a stored set out as a PNG again. Reading
 * settles and tests every sprite's size before it copies a pixel, so the copy loops carry no
 * bounds tests. Writing gives nothing for a set whose bytes an RGB image would lose; otherwise it
 * returns the PNG with the size text that the reading side parses.
 */
#include "tools/tavikres/ResSprites.h"

#include <array>
#include <cstdio>

#include "assets/TavikArchive.h"
#include "tools/tavikres/ResError.h"

namespace tavik {

namespace {

struct SpriteSize {
  int32_t Width = 0;
  int32_t Height = 0;
};

// Walks the option from comma to comma: in "6x6,4x4,2x2" the parts start at 0, 4 and 8. The first
// two parts must end at a comma and the third at the end of the text, so a fourth size or a
// trailing comma is an error.
std::array<SpriteSize, kDotMaxSprite> ParseSizes(const std::string& option, const std::string& name) {
  std::array<SpriteSize, kDotMaxSprite> sizes{};
  size_t pos = 0;
  for (int32_t i = 0; i < kDotMaxSprite; ++i) {
    const size_t comma = option.find(',', pos);
    const std::string part = option.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    int w = 0;
    int h = 0;
    char tail = 0;
    // The %c catches leftovers: "6x6" converts two items, "6x6a" three, and only a count of two
    // passes.
    if (std::sscanf(part.c_str(), "%dx%d%c", &w, &h, &tail) != 2 || w < 1 || w > kDotSpriteMaxSide ||
        h < 1 || h > kDotSpriteMaxSide) {
      throw ResError(name + ": size= needs three sizes WxH with sides 1..6, like size=6x6,4x4,2x2");
    }
    sizes[static_cast<size_t>(i)] = {w, h};
    if (i < kDotMaxSprite - 1) {
      if (comma == std::string::npos) {
        throw ResError(name + ": size= needs three sizes WxH with sides 1..6, like size=6x6,4x4,2x2");
      }
      pos = comma + 1;
    } else if (comma != std::string::npos) {
      throw ResError(name + ": size= takes exactly three sizes");
    }
  }
  return sizes;
}

}  // namespace

TDotSpriteSet SpriteSetFromImage(const RgbaImage& image, const std::string& sizeOption,
                                 const std::string& name) {
  // Zero is tested apart because 0 % 3 is 0 and would pass the first test.
  if (image.Width % kDotMaxSprite != 0 || image.Width == 0) {
    throw ResError(name + ": sprite image is " + std::to_string(image.Width) +
                   " pixels wide; it must hold three equal cells side by side (width 3, 6, ... 18)");
  }
  const int32_t cellWidth = image.Width / kDotMaxSprite;
  std::array<SpriteSize, kDotMaxSprite> sizes{};
  if (sizeOption.empty()) {
    if (cellWidth > kDotSpriteMaxSide || image.Height > kDotSpriteMaxSide) {
      throw ResError(name + ": sprite image is " + std::to_string(image.Width) + " x " +
                     std::to_string(image.Height) + "; three sprites of at most 6 x 6 make at most 18 x 6");
    }
    sizes.fill({cellWidth, image.Height});
  } else {
    // With size= a cell may be larger than 6 x 6; pixels right of or below the sprite are ignored.
    // An image of 60 x 20 has cells 20 wide and can take 6x6,4x4,2x2.
    sizes = ParseSizes(sizeOption, name);
    for (int32_t i = 0; i < kDotMaxSprite; ++i) {
      const SpriteSize s = sizes[static_cast<size_t>(i)];
      // A wider sprite would read into the next cell, a taller one past the last image row.
      if (s.Width > cellWidth || s.Height > image.Height) {
        throw ResError(name + ": sprite " + std::to_string(i + 1) + " is " + std::to_string(s.Width) + "x" +
                       std::to_string(s.Height) + " but its cell is only " + std::to_string(cellWidth) + "x" +
                       std::to_string(image.Height));
      }
    }
  }
  const std::vector<uint32_t> words = ImageToWords(image);
  // Starts zeroed, so the words after a small sprite's pixels stay 0, as SpriteSetToImage demands.
  TDotSpriteSet set{};
  for (int32_t i = 0; i < kDotMaxSprite; ++i) {
    TDotSprite& sprite = set.Sprite(i + 1);
    const SpriteSize s = sizes[static_cast<size_t>(i)];
    sprite.Width = static_cast<uint16_t>(s.Width);
    sprite.Height = static_cast<uint16_t>(s.Height);
    for (int32_t y = 0; y < s.Height; ++y) {
      for (int32_t x = 0; x < s.Width; ++x) {
        // Rows are packed at the sprite's own width, not at the cell's. In an 18-wide image, pixel
        // x=1, y=2 of a 4x4 second sprite comes from word 2*18+6+1 = 43 and goes to word 2*4+1 =
        // 9.
        sprite.Pixels[static_cast<size_t>(y * s.Width + x)] =
            words[static_cast<size_t>(y * image.Width + i * cellWidth + x)];
      }
    }
  }
  return set;
}

std::optional<SpriteImage> SpriteSetToImage(std::span<const uint8_t> payload) {
  // Must come first: first<kSpriteSetBytes>() needs a span of at least that length.
  if (ValidateSpriteSet(payload)) return std::nullopt;
  const TDotSpriteSet set = DecodeSpriteSet(payload.first<kSpriteSetBytes>());
  bool sameSize = true;
  for (int32_t i = 1; i <= kDotMaxSprite; ++i) {
    const TDotSprite& s = set.Sprite(i);
    const size_t used = static_cast<size_t>(s.Width) * s.Height;
    for (size_t w = 0; w < s.Pixels.size(); ++w) {
      // Byte 3 and the padding after the used words have no place in an
      // RGB image.
      if ((s.Pixels[w] >> 24) != 0 || (w >= used && s.Pixels[w] != 0)) return std::nullopt;
    }
    sameSize = sameSize && s.Width == set.Sprite(1).Width && s.Height == set.Sprite(1).Height;
  }
  // Three 4x5 sprites make a 12x5 image without a size option. Mixed sizes get cells of the
  // largest side, 18x6 in all, and the unused part stays black.
  const int32_t cellWidth = sameSize ? set.Sprite(1).Width : kDotSpriteMaxSide;
  const int32_t height = sameSize ? set.Sprite(1).Height : kDotSpriteMaxSide;
  const int32_t width = cellWidth * kDotMaxSprite;
  std::vector<uint8_t> rgb(static_cast<size_t>(width * height) * 3, 0);
  SpriteImage result;
  for (int32_t i = 0; i < kDotMaxSprite; ++i) {
    const TDotSprite& s = set.Sprite(i + 1);
    for (int32_t y = 0; y < s.Height; ++y) {
      for (int32_t x = 0; x < s.Width; ++x) {
        const uint32_t word = s.Pixels[static_cast<size_t>(y * s.Width + x)];
        uint8_t* p = &rgb[static_cast<size_t>((y * width + i * cellWidth + x) * 3)];
        p[0] = static_cast<uint8_t>(word >> 16);
        p[1] = static_cast<uint8_t>(word >> 8);
        p[2] = static_cast<uint8_t>(word);
      }
    }
    if (!sameSize) {
      result.SizeOption += (i ? "," : "") + std::to_string(s.Width) + "x" + std::to_string(s.Height);
    }
  }
  result.Png = EncodePngRgb(width, height, rgb);
  return result;
}

}  // namespace tavik
