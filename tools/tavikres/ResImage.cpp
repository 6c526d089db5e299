/*
 * Moves whole files between disk and memory and converts images between encoded bytes, RGBA pixels
 * and packed colour words. An image file is read in full and then decoded, by the JPEG decoder or
 * by stb_image, after a check of its size. Failures met here are thrown as ResError, with the
 * file's name where one is known.
 */
#include "tools/tavikres/ResImage.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include <stb_image.h>
#include <stb_image_write.h>

#include "tools/tavikres/ResError.h"

namespace tavik {

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path) {
  std::error_code ec;
  // An error from this test is ignored: the open below then fails and reports the cause.
  if (std::filesystem::is_directory(path, ec)) {
    throw ResError(path.string() + ": is a folder, not a file");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // Saved first, because building the message may change errno.
    const int err = errno;
    throw ResError(path.string() + ": cannot open: " + std::strerror(err));
  }
  std::vector<uint8_t> bytes;
  char chunk[65536];
  // The last, short read sets the fail state but still delivers bytes, hence the gcount test:
  // 70000 bytes arrive as 65536 and 4464, and the next read gives 0 and ends the loop.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    bytes.insert(bytes.end(), chunk, chunk + in.gcount());
  }
  // Only bad() tells of an error here, since reaching the end sets the fail bit as well.
  if (in.bad()) throw ResError(path.string() + ": read error");
  return bytes;
}

void WriteFileBytes(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    const int err = errno;
    throw ResError(path.string() + ": cannot create: " + std::strerror(err));
  }
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a full disk may show up only now; the stream is tested
  // afterwards for that reason.
  out.close();
  if (!out) throw ResError(path.string() + ": write error");
}

void WriteFileText(const std::filesystem::path& path, const std::string& text) {
  WriteFileBytes(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::string LowerExtension(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

void CheckImagePixels(uint64_t width, uint64_t height, const std::string& name) {
  // The 64-bit product cannot wrap for sides that come from 32-bit ints.
  if (width * height > kMaxImagePixels) {
    throw ResError(name + ": image of " + std::to_string(width) + " x " + std::to_string(height) +
                   " pixels is too large");
  }
}

RgbaImage DecodeImage(std::span<const uint8_t> bytes, const std::string& name) {
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) throw ResError(name + ": file too large for an image");
  // stb_image ignores a JPEG's EXIF orientation and its CMYK marker.
  if (LooksLikeJpeg(bytes)) return DecodeJpegImage(bytes, name);
  int w = 0;
  int h = 0;
  int channels = 0;
  // Reads just the header, so an oversized image is refused before its pixels are allocated. If
  // this fails, the load below fails too and supplies the reason.
  if (stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels) != 0) {
    CheckImagePixels(static_cast<uint64_t>(w), static_cast<uint64_t>(h), name);
  }
  // The final 4 asks for RGBA whatever the file holds; images without alpha come out opaque.
  stbi_uc* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h,
                                          &channels, 4);
  if (pixels == nullptr) {
    const char* why = stbi_failure_reason();
    throw ResError(name + ": not a readable image (" + (why ? why : "unknown reason") + ")");
  }
  RgbaImage image;
  image.Width = w;
  image.Height = h;
  image.Rgba.assign(pixels, pixels + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  stbi_image_free(pixels);
  return image;
}

RgbaImage ReadImageFile(const std::filesystem::path& path) {
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  return DecodeImage(bytes, path.string());
}

std::vector<uint8_t> EncodePngRgb(int32_t width, int32_t height, std::span<const uint8_t> rgb) {
  // The encoder gets no buffer length and would read past a short one.
  if (width <= 0 || height <= 0 ||
      rgb.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 3) {
    throw ResError("internal: PNG pixel buffer does not match its size");
  }
  std::vector<uint8_t> out;
  // Captures nothing, so it converts to the plain function pointer stb needs; the output vector
  // travels through context.
  auto append = [](void* context, void* data, int size) {
    auto* sink = static_cast<std::vector<uint8_t>*>(context);
    const auto* p = static_cast<const uint8_t*>(data);
    sink->insert(sink->end(), p, p + size);
  };
  if (stbi_write_png_to_func(append, &out, width, height, 3, rgb.data(), width * 3) == 0) {
    throw ResError("PNG encoding failed");
  }
  return out;
}

std::vector<uint32_t> ImageToWords(const RgbaImage& image) {
  std::vector<uint32_t> words(static_cast<size_t>(image.Width) * static_cast<size_t>(image.Height));
  for (size_t i = 0; i < words.size(); ++i) {
    const uint8_t* p = &image.Rgba[i * 4];
    const uint32_t a = p[3];
    // Lays the colour over black, rounded to nearest: 201 at alpha 128 gives (25728 + 127) / 255 =
    // 101. Alpha 255 keeps the value and alpha 0 gives 0.
    const uint32_t r = (p[0] * a + 127) / 255;
    const uint32_t g = (p[1] * a + 127) / 255;
    const uint32_t b = (p[2] * a + 127) / 255;
    words[i] = (r << 16) | (g << 8) | b;
  }
  return words;
}

}  // namespace tavik
