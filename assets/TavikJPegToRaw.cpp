// Picture decoding: libjpeg with the show's settings, the row conversion
// and the background decode. See TavikJPegToRaw.h.
#include "assets/TavikJPegToRaw.h"

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "assets/TavikJpegError.h"
#include "system/System.h"

namespace tavik {

void ConvertRow(int32_t row, uint32_t* picture, const uint8_t* decodedRow) {
  uint32_t* dst = picture + static_cast<std::ptrdiff_t>(row) * kPictureWidth;
  const uint8_t* src = decodedRow;
  for (int32_t x = 0; x < kPictureWidth; ++x) {
    dst[x] = static_cast<uint32_t>(src[2]) | (static_cast<uint32_t>(src[1]) << 8) | (static_cast<uint32_t>(src[0]) << 16);
    src += 3;
  }
}

// ---- Decoding ---------------------------------------------------------------

namespace {

// The error jump with what the decode adds: the scan limit and whether a
// warning (rather than an error) ended it. Base comes first, so the
// library's err pointer is the address of the whole record.
struct DecodeError {
  JpegErrorJump Base;
  jpeg_progress_mgr Progress;
  volatile bool Damaged;  // set between setjmp and longjmp
};
static_assert(std::is_standard_layout_v<DecodeError> && offsetof(DecodeError, Base) == 0);

// A warning (corrupt data, a stream cut short, a repeated progressive scan)
// ends the decode at once: libjpeg would fill the damage in grey, and a
// hostile stream could otherwise repeat scans over the whole picture
// without end.
void DecodeMessage(j_common_ptr cinfo, int level) {
  if (level < 0) {
    auto* err = reinterpret_cast<DecodeError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->Base.Message);
    err->Damaged = true;
    std::longjmp(err->Base.Jump, 1);
  }
}

// Even warning-free, a progressive stream may split its coefficients into
// very many scans; far more than any encoder writes is refused.
constexpr int kMaxJpegScans = 1000;

void LimitScans(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > kMaxJpegScans) {
    auto* err = reinterpret_cast<DecodeError*>(cinfo->err);
    std::snprintf(err->Base.Message, JMSG_LENGTH_MAX, "more than %d scans", kMaxJpegScans);
    err->Damaged = true;
    std::longjmp(err->Base.Jump, 1);
  }
}

enum DecodeStatus { kDecoded, kLibraryError, kBadWidth, kNoColour, kTooTall, kDamaged };

// libjpeg reports fatal errors by longjmp back here, so only trivially
// destructible locals live in this function.
DecodeStatus DecodeInner(const uint8_t* data, std::size_t size, uint32_t* dest, int32_t maxRows, JpegPath path,
                         int32_t* rows, int32_t* dims, char* message) {
  jpeg_decompress_struct cinfo;
  DecodeError err;
  uint8_t rowBuffer[kPictureWidth * 3];
  *rows = 0;
  cinfo.err = UseErrorJump(err.Base);
  err.Base.Pub.emit_message = DecodeMessage;
  err.Damaged = false;
  err.Progress.progress_monitor = LimitScans;
  if (setjmp(err.Base.Jump)) {
    std::memcpy(message, err.Base.Message, JMSG_LENGTH_MAX);
    jpeg_destroy_decompress(&cinfo);
    return err.Damaged ? kDamaged : kLibraryError;
  }
  jpeg_create_decompress(&cinfo);
  cinfo.progress = &err.Progress;
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  dims[0] = static_cast<int32_t>(cinfo.image_width);
  dims[1] = static_cast<int32_t>(cinfo.image_height);
  if (cinfo.image_width != static_cast<JDIMENSION>(kPictureWidth)) {
    jpeg_destroy_decompress(&cinfo);
    return kBadWidth;
  }
  if (!DecodesToColour(cinfo.jpeg_color_space)) {
    jpeg_destroy_decompress(&cinfo);
    return kNoColour;
  }
  if (cinfo.image_height > static_cast<JDIMENSION>(maxRows)) {
    jpeg_destroy_decompress(&cinfo);
    return kTooTall;
  }
  // The show's settings: full size, 24-bit colour, accurate integer IDCT,
  // smooth chroma upsampling, block smoothing, no quantisation. A grayscale
  // stream comes out as grey colour.
  cinfo.scale_num = 1;
  cinfo.scale_denom = 1;
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.do_fancy_upsampling = TRUE;
  cinfo.do_block_smoothing = TRUE;
  cinfo.quantize_colors = FALSE;
  if (path == JpegPath::Reference) {
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW row = rowBuffer;
      if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;
      ConvertRow(*rows, dest, rowBuffer);
      ++*rows;
    }
  } else {
    // The same colour conversion written as blue, green, red, pad straight
    // into the picture's words: no staging row and no second pass but
    // clearing the pad byte, which the library sets to 0xFF.
    cinfo.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&cinfo);
    JSAMPROW rowPointers[8];
    while (cinfo.output_scanline < cinfo.output_height) {
      const int32_t batch = std::min<int32_t>(8, static_cast<int32_t>(cinfo.output_height - cinfo.output_scanline));
      uint32_t* first = dest + static_cast<std::ptrdiff_t>(*rows) * kPictureWidth;
      for (int32_t i = 0; i < batch; ++i) rowPointers[i] = reinterpret_cast<JSAMPROW>(first + i * kPictureWidth);
      const auto got = static_cast<int32_t>(jpeg_read_scanlines(&cinfo, rowPointers, static_cast<JDIMENSION>(batch)));
      if (got <= 0) break;
      uint32_t* w = first;
      for (int32_t i = got * kPictureWidth; i > 0; --i) *w++ &= 0x00FFFFFFu;
      *rows += got;
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return kDecoded;
}

}  // namespace

FormatProblem DecodeJpegToWords(std::span<const uint8_t> stream, uint32_t* dest, int32_t maxRows, int32_t& rows,
                                JpegPath path) {
#if TAVIK_REFERENCE_PATHS
  path = JpegPath::Reference;
#endif
  rows = 0;
  if (stream.empty()) return "empty JPEG stream";
  char message[JMSG_LENGTH_MAX] = {};
  int32_t dims[2] = {};
  switch (DecodeInner(stream.data(), stream.size(), dest, maxRows, path, &rows, dims, message)) {
    case kDecoded: return std::nullopt;
    case kLibraryError: return std::string("JPEG does not decode: ") + message;
    case kBadWidth:
      return "JPEG " + std::to_string(dims[0]) + " pixels wide (not " + std::to_string(kPictureWidth) + ")";
    case kNoColour: return "JPEG cannot be decoded to colour";
    case kTooTall: return "JPEG " + std::to_string(dims[1]) + " rows high, room for " + std::to_string(maxRows);
    case kDamaged: return std::string("JPEG does not decode: data damaged: ") + message;
  }
  return "JPEG decode failed";
}

void ThreadJpegToRaw::Execute() {
  sys::LowerThreadPriority();
  Decode();
}

void ThreadJpegToRaw::Decode() {
  int32_t rows = 0;
  const FormatProblem problem = DecodeJpegToWords(FSource->Stream, FBuffer, FBufferRows, rows);
  const int32_t height = problem ? std::clamp(FSource->Height, 0, FBufferRows) : rows;
  FSource.reset();
  FRecord->Bits = FBuffer;
  FRecord->Height = height;
  FTargetSlot->store(FRecord, std::memory_order_release);
}

}  // namespace tavik
