/*
 * Takes one of the show's pictures, cuts its centred square into packed RGB bytes, resamples that
 * square to the requested size with stb's sRGB-aware resizer, and packs the result back into
 * 0xRRGGBB words.
 */
#include "content/archive/Icon.h"

#include <stb_image_resize.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace tavik {

RgbImage BuildIcon(int32_t size, const Lettering& font) {
  const RgbImage picture = BuildPicture(kIconPicture, font);
  const int32_t side = std::min(picture.Width, picture.Height);
  // Integer halving leaves an odd surplus pixel on the right or bottom: a 321 x 200 picture gives
  // side 200 and left 60, with 61 columns cut on the right.
  const int32_t left = (picture.Width - side) / 2;
  const int32_t top = (picture.Height - side) / 2;
  std::vector<uint8_t> square;
  square.reserve(static_cast<size_t>(side) * static_cast<size_t>(side) * 3);
  for (int32_t y = top; y < top + side; ++y)
    for (int32_t x = left; x < left + side; ++x) {
      const uint32_t word = picture.Pixels[static_cast<size_t>(y) * static_cast<size_t>(picture.Width) + x];
      square.insert(square.end(), {static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 8),
                                   static_cast<uint8_t>(word)});
    }
  const size_t pixels = static_cast<size_t>(size) * static_cast<size_t>(size);
  std::vector<uint8_t> scaled(pixels * 3);
  // A stride of 0 tells stb that rows are tightly packed, as they are in both buffers; a return of
  // 0 means failure.
  if (stbir_resize_uint8_srgb(square.data(), side, side, 0, scaled.data(), size, size, 0, 3,
                              STBIR_ALPHA_CHANNEL_NONE, 0) == 0) {
    throw std::runtime_error("cannot resample the icon");
  }
  RgbImage icon{size, size, std::vector<uint32_t>(pixels)};
  for (size_t i = 0; i < pixels; ++i) {
    icon.Pixels[i] = uint32_t{scaled[i * 3]} << 16 | uint32_t{scaled[i * 3 + 1]} << 8 | scaled[i * 3 + 2];
  }
  return icon;
}

}  // namespace tavik
