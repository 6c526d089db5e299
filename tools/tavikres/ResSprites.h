// Sprite sets for the archive tool, to and from small images.
//
// An image holds the three sprites side by side in three equal cells
// (image width = 3 x cell width), sprite 1 on the left. Without a size
// option each sprite fills its cell: cell width x image height, both 1..6.
// "size=WxH,WxH,WxH" gives each sprite its own size, taken from the top-left
// corner of its cell. Pixels become words 0x00RRGGBB; black (and fully
// transparent) pixels are the word 0, which the transparent players skip.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "screen/TavikDotPlay.h"
#include "tools/tavikres/ResImage.h"

namespace tavik {

[[nodiscard]] TDotSpriteSet SpriteSetFromImage(const RgbaImage& image, const std::string& sizeOption,
                                               const std::string& name);

// A sprite set as a PNG and the size option that reads it back (empty when
// every sprite has the image's cell size). Nothing when the 444 bytes hold
// more than an image can say (a byte 3 or padding words that are not 0, or
// sizes outside 1..6): those sets are kept as raw bytes instead.
struct SpriteImage {
  std::vector<uint8_t> Png;
  std::string SizeOption;
};
[[nodiscard]] std::optional<SpriteImage> SpriteSetToImage(std::span<const uint8_t> payload);

}  // namespace tavik
