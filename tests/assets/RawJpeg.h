// A JPEG written by libjpeg straight from raw samples, for the streams the
// project's own encoder does not make: CMYK and YCCK, progressive scans, an
// EXIF segment, a chosen quality. Shared by the tests and the fuzz seed
// generator, so it needs libjpeg and nothing of the test framework.
#pragma once

#include <cstdint>
#include <cstdio>  // jpeglib.h needs FILE declared first
#include <cstdlib>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>

namespace tavik::testing {

struct RawJpegOptions {
  J_COLOR_SPACE In = JCS_RGB;  // what the samples are
  int Components = 3;          // bytes a pixel
  // The colour space the stream stores; none keeps libjpeg's choice for In.
  std::optional<J_COLOR_SPACE> Stored = std::nullopt;
  int Quality = 75;  // libjpeg's own default
  // Adobe's marker (with CMYK it says the samples are inverted); none keeps
  // libjpeg's choice, which writes it for CMYK and YCCK.
  std::optional<bool> AdobeMarker = std::nullopt;
  bool Progressive = false;
  std::vector<uint8_t> Exif = {};  // the body of an APP1 segment, or none
};

// `samples` holds the rows top to bottom, `Components` bytes a pixel.
inline std::vector<uint8_t> RawJpeg(int32_t width, int32_t height, std::span<const uint8_t> samples,
                                    const RawJpegOptions& options = {}) {
  const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(options.Components);
  if (samples.size() != rowBytes * static_cast<std::size_t>(height)) {
    throw std::invalid_argument("RawJpeg: the samples do not fill the picture");
  }
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = options.Components;
  cinfo.in_color_space = options.In;
  // Setting the colour space chooses the JFIF and Adobe markers afresh, so
  // the marker override comes after it; the progression's scans depend on
  // the stored components, so they come last.
  jpeg_set_defaults(&cinfo);
  if (options.Stored) jpeg_set_colorspace(&cinfo, *options.Stored);
  jpeg_set_quality(&cinfo, options.Quality, TRUE);
  if (options.AdobeMarker) cinfo.write_Adobe_marker = *options.AdobeMarker ? TRUE : FALSE;
  if (options.Progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  if (!options.Exif.empty()) {
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, options.Exif.data(), static_cast<unsigned>(options.Exif.size()));
  }
  while (cinfo.next_scanline < cinfo.image_height) {
    // libjpeg only reads the rows it is handed, whatever its signature says.
    JSAMPROW row = const_cast<uint8_t*>(samples.data()) + static_cast<std::size_t>(cinfo.next_scanline) * rowBytes;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<uint8_t> bytes(out, out + size);
  std::free(out);
  return bytes;
}

}  // namespace tavik::testing
