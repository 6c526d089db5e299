/*
 * Turns a frame held in memory into a PNG file through libpng, one converted row at a time, with
 * each failure reported as text and the file and libpng structures released on every return.
 */
#include "png/PngWrite.h"

#include <png.h>

#include "system/Utf8Path.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace tavik {

bool WritePng(const std::filesystem::path& path, std::span<const uint32_t> pixels, int32_t width, int32_t height,
              std::string& error) {
  // Tested before the file is opened, since opening for writing empties an existing picture;
  // surplus pixels are ignored.
  if (pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    error = "frame smaller than " + std::to_string(width) + " x " + std::to_string(height);
    return false;
  }
#ifdef _WIN32
  std::unique_ptr<FILE, int (*)(FILE*)> file(::_wfopen(path.c_str(), L"wb"), &std::fclose);
#else
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
#endif
  if (!file) {
    error = "cannot write " + Utf8FromPath(path);
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    error = "out of memory";
    return false;
  }
  // Allocated before setjmp, so that a jump back skips no constructor or destructor and the buffer
  // is freed on return.
  std::vector<uint8_t> row(static_cast<std::size_t>(width) * 3);
  // An error in the libpng calls below jumps back here, leaving a partial file behind; a zero
  // width or height, refused by png_set_IHDR, also ends here.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    error = "cannot write " + Utf8FromPath(path);
    return false;
  }
  png_init_io(png, file.get());
  // Frames are written often: speed over size.
  png_set_compression_level(png, 3);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int32_t y = 0; y < height; ++y) {
    // Rows follow each other without padding: at width 320, row 2 starts at word 640.
    const uint32_t* src = pixels.data() + static_cast<std::size_t>(y) * width;
    for (int32_t x = 0; x < width; ++x) {
      // The word 0x00123456 becomes the bytes 12, 34, 56 in hexadecimal; the casts drop the higher
      // bits.
      row[static_cast<std::size_t>(x) * 3 + 0] = static_cast<uint8_t>(src[x] >> 16);
      row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<uint8_t>(src[x] >> 8);
      row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<uint8_t>(src[x]);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // The last bytes leave the stdio buffer only now, so a full disk shows
  // here and nowhere earlier for a small picture.
  if (std::fclose(file.release()) != 0) {
    error = "cannot write " + Utf8FromPath(path);
    return false;
  }
  return true;
}

}  // namespace tavik
