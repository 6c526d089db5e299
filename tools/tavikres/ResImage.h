// Image files for the archive tool: reading any picture a person hands in
// (PNG, JPEG, BMP, ... through stb_image) and writing exact PNG copies back
// out (stb_image_write). Every failure becomes a ResError naming the file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace tavik {

// 8-bit RGBA pixels, rows top to bottom, no gap.
struct RgbaImage {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint8_t> Rgba;

  [[nodiscard]] const uint8_t* Pixel(int32_t x, int32_t y) const {
    return &Rgba[(static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x)) * 4];
  }
};

// Whole-file reads and writes with messages that carry the path and the
// system's reason.
[[nodiscard]] std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, std::span<const uint8_t> bytes);
void WriteFileText(const std::filesystem::path& path, const std::string& text);

// The file name's extension in lower case, with its dot (".png"), or empty.
[[nodiscard]] std::string LowerExtension(const std::filesystem::path& path);

// Images with more pixels than this are refused before their pixels are
// allocated (a gigabyte as RGBA).
inline constexpr uint64_t kMaxImagePixels = uint64_t{1} << 28;
// Throws when a width x height image is larger than that.
void CheckImagePixels(uint64_t width, uint64_t height, const std::string& name);

// Decodes an image file of any format stb_image knows, JPEG through
// DecodeJpegImage; `name` is used in messages only.
[[nodiscard]] RgbaImage DecodeImage(std::span<const uint8_t> bytes, const std::string& name);

// A JPEG stream of any colour space libjpeg reads (grey, YCbCr, RGB, CMYK,
// YCCK; CMYK with Adobe's inverted samples when the stream says so), as an
// opaque RGB image turned upright by its EXIF orientation.
[[nodiscard]] RgbaImage DecodeJpegImage(std::span<const uint8_t> bytes, const std::string& name);
// The stream's EXIF orientation, 1..8; 1 (upright) when it has none.
[[nodiscard]] int32_t JpegOrientation(std::span<const uint8_t> bytes);
// Whether the bytes start like a JPEG stream.
[[nodiscard]] inline bool LooksLikeJpeg(std::span<const uint8_t> bytes) {
  return bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8;
}
[[nodiscard]] RgbaImage ReadImageFile(const std::filesystem::path& path);

// PNG of 8-bit RGB pixels (3 bytes per pixel, rows top to bottom).
[[nodiscard]] std::vector<uint8_t> EncodePngRgb(int32_t width, int32_t height,
                                                std::span<const uint8_t> rgb);

// The image as words 0x00RRGGBB, top row first. Transparent pixels are laid
// over black, because nothing in the archive has an alpha channel.
[[nodiscard]] std::vector<uint32_t> ImageToWords(const RgbaImage& image);

// Brightness 0..255 of an RGBA pixel laid over black (Rec. 601 weights).
[[nodiscard]] inline int32_t PixelBrightness(const uint8_t* rgba) {
  const int32_t luma = (299 * rgba[0] + 587 * rgba[1] + 114 * rgba[2] + 500) / 1000;
  return (luma * rgba[3] + 127) / 255;
}

}  // namespace tavik
