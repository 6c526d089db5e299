// JPEG files as cameras and editors write them: every colour space libjpeg
// reads, turned into RGB, and the EXIF orientation applied, so the picture
// comes out the way an image viewer shows it.
#include <algorithm>
#include <cstring>

#include "assets/TavikJpegError.h"
#include "tools/tavikres/ResError.h"
#include "tools/tavikres/ResImage.h"

namespace tavik {

namespace {

constexpr int32_t kUpright = 1;
constexpr uint16_t kOrientationTag = 0x0112;

// The orientation tag of an APP1 "Exif" segment's first image directory
// (a TIFF structure in either byte order), or kUpright. Every offset is
// checked against the segment, which comes from the file.
int32_t ExifOrientation(const uint8_t* data, size_t size) {
  static constexpr uint8_t kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
  if (size < sizeof kExif + 8 || std::memcmp(data, kExif, sizeof kExif) != 0) return kUpright;
  const uint8_t* tiff = data + sizeof kExif;
  const size_t n = size - sizeof kExif;
  bool little = false;
  if (tiff[0] == 'I' && tiff[1] == 'I') {
    little = true;
  } else if (!(tiff[0] == 'M' && tiff[1] == 'M')) {
    return kUpright;
  }
  const auto u16 = [&](size_t at) {
    return little ? static_cast<uint32_t>(tiff[at] | tiff[at + 1] << 8) : static_cast<uint32_t>(tiff[at] << 8 | tiff[at + 1]);
  };
  const auto u32 = [&](size_t at) {
    return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
  };
  if (u16(2) != 42) return kUpright;
  const size_t directory = u32(4);
  if (directory > n - 2) return kUpright;
  const size_t entries = u16(directory);
  for (size_t i = 0; i < entries; ++i) {
    const size_t entry = directory + 2 + 12 * i;
    if (entry + 12 > n) break;
    if (u16(entry) != kOrientationTag) continue;
    // A SHORT value sits in the first two bytes of the value field.
    const uint32_t value = u16(entry + 8);
    return value >= 1 && value <= 8 ? static_cast<int32_t>(value) : kUpright;
  }
  return kUpright;
}

// What one pass of libjpeg over a stream found. Plain data only: libjpeg's
// error exit jumps across it.
struct JpegPass {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Orientation = kUpright;
  bool Cmyk = false;      // four samples a pixel came out
  bool Inverted = false;  // Adobe's CMYK: 255 is no ink
  char Message[JMSG_LENGTH_MAX] = {};
};

// Reads the header (and the EXIF segment), then, when samples is given,
// decodes every row into it: three bytes a pixel (RGB), or four (CMYK as
// stored) for CMYK and YCCK streams, which libjpeg has no RGB output for.
// False when libjpeg failed; its message is in pass.Message.
bool RunJpeg(std::span<const uint8_t> bytes, JpegPass& pass, std::vector<uint8_t>* samples) {
  jpeg_decompress_struct cinfo;
  JpegErrorJump err;
  cinfo.err = UseErrorJump(err);
  if (setjmp(err.Jump)) {
    std::memcpy(pass.Message, err.Message, sizeof pass.Message);
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&cinfo, TRUE);
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next) {
    const int32_t orientation = ExifOrientation(m->data, m->data_length);
    if (orientation != kUpright) {
      pass.Orientation = orientation;
      break;
    }
  }
  pass.Width = static_cast<int32_t>(cinfo.image_width);
  pass.Height = static_cast<int32_t>(cinfo.image_height);
  pass.Cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  pass.Inverted = pass.Cmyk && cinfo.saw_Adobe_marker;
  if (samples != nullptr) {
    cinfo.out_color_space = pass.Cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&cinfo);
    const size_t rowBytes = static_cast<size_t>(cinfo.output_width) * static_cast<size_t>(cinfo.output_components);
    samples->assign(rowBytes * cinfo.output_height, 0);
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW row = samples->data() + rowBytes * cinfo.output_scanline;
      jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
  }
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// The colour of a CMYK sample as a screen shows it: each ink takes its share
// of the light the black ink leaves.
uint8_t InkToLight(uint8_t ink, uint8_t black, bool inverted) {
  const uint32_t light = inverted ? ink : 255u - ink;
  const uint32_t lightBlack = inverted ? black : 255u - black;
  return static_cast<uint8_t>((light * lightBlack + 127) / 255);
}

}  // namespace

int32_t JpegOrientation(std::span<const uint8_t> bytes) {
  JpegPass pass;
  return RunJpeg(bytes, pass, nullptr) ? pass.Orientation : kUpright;
}

RgbaImage DecodeJpegImage(std::span<const uint8_t> bytes, const std::string& name) {
  // The header first, so the size is known before the pixels are allocated.
  JpegPass pass;
  std::vector<uint8_t> samples;
  const bool header = RunJpeg(bytes, pass, nullptr);
  if (header) CheckImagePixels(static_cast<uint64_t>(pass.Width), static_cast<uint64_t>(pass.Height), name);
  if (!header || !RunJpeg(bytes, pass, &samples)) {
    throw ResError(name + ": not a readable JPEG (" + pass.Message + ")");
  }
  const int32_t w = pass.Width;
  const int32_t h = pass.Height;
  const size_t perPixel = pass.Cmyk ? 4 : 3;
  // Orientations 5 to 8 turn the picture a quarter: its sides swap.
  const bool quarter = pass.Orientation >= 5;
  RgbaImage image;
  image.Width = quarter ? h : w;
  image.Height = quarter ? w : h;
  image.Rgba.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  for (int32_t y = 0; y < image.Height; ++y) {
    for (int32_t x = 0; x < image.Width; ++x) {
      // The stored pixel that shows at (x, y), for each EXIF orientation:
      // 2 mirrored, 3 turned half, 4 flipped, 5 transposed, 6 turned a
      // quarter clockwise, 7 transversed, 8 turned a quarter anticlockwise.
      int32_t sx = x;
      int32_t sy = y;
      switch (pass.Orientation) {
        case 2: sx = w - 1 - x; break;
        case 3: sx = w - 1 - x; sy = h - 1 - y; break;
        case 4: sy = h - 1 - y; break;
        case 5: sx = y; sy = x; break;
        case 6: sx = y; sy = h - 1 - x; break;
        case 7: sx = w - 1 - y; sy = h - 1 - x; break;
        case 8: sx = w - 1 - y; sy = x; break;
        default: break;
      }
      const uint8_t* s = &samples[(static_cast<size_t>(sy) * static_cast<size_t>(w) + static_cast<size_t>(sx)) * perPixel];
      uint8_t* d = &image.Rgba[(static_cast<size_t>(y) * static_cast<size_t>(image.Width) + static_cast<size_t>(x)) * 4];
      if (pass.Cmyk) {
        for (int c = 0; c < 3; ++c) d[c] = InkToLight(s[c], s[3], pass.Inverted);
      } else {
        std::memcpy(d, s, 3);
      }
      d[3] = 255;
    }
  }
  return image;
}

}  // namespace tavik
