// The loader, picture decoding and the background decoders. See
// TavikAssets.h.
#include "assets/TavikAssets.h"

#include <fcntl.h>
#include <jpeglib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace tavik {

std::string LoadFailure::Message() const {
  if (!Kind) return "Resource file (Tavik.res) open error: " + std::to_string(Code);
  if (*Kind == RecordKind::Jpeg) return "Resource (jpeg) load error";
  return "Resource (" + std::string(RecordKindName(*Kind)) + ") load error: " + std::to_string(Code);
}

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

struct DecodeError {
  jpeg_error_mgr Pub;
  jpeg_progress_mgr Progress;
  std::jmp_buf Jump;
  volatile bool Damaged;  // set between setjmp and longjmp
  char Message[JMSG_LENGTH_MAX];
};

void DecodeErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<DecodeError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->Message);
  std::longjmp(err->Jump, 1);
}

// A warning (corrupt data, a stream cut short, a repeated progressive scan)
// ends the decode at once: libjpeg would fill the damage in grey, and a
// hostile stream could otherwise repeat scans over the whole picture
// without end.
void DecodeMessage(j_common_ptr cinfo, int level) {
  if (level < 0) {
    auto* err = reinterpret_cast<DecodeError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->Message);
    err->Damaged = true;
    std::longjmp(err->Jump, 1);
  }
}

// Even warning-free, a progressive stream may split its coefficients into
// very many scans; far more than any encoder writes is refused.
constexpr int kMaxJpegScans = 1000;

void LimitScans(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > kMaxJpegScans) {
    auto* err = reinterpret_cast<DecodeError*>(cinfo->err);
    std::snprintf(err->Message, JMSG_LENGTH_MAX, "more than %d scans", kMaxJpegScans);
    err->Damaged = true;
    std::longjmp(err->Jump, 1);
  }
}

enum DecodeStatus { kDecoded, kLibraryError, kBadWidth, kNoColour, kTooTall, kDamaged };

// libjpeg reports fatal errors by longjmp back here, so only trivially
// destructible locals live in this function.
DecodeStatus DecodeInner(const uint8_t* data, std::size_t size, uint32_t* dest, int32_t maxRows, JpegPath path,
                         int32_t* rows, int32_t* dims, char* message) {
  jpeg_decompress_struct cinfo;
  DecodeError err;
  err.Message[0] = 0;
  uint8_t rowBuffer[kPictureWidth * 3];
  *rows = 0;
  cinfo.err = jpeg_std_error(&err.Pub);
  err.Pub.error_exit = DecodeErrorExit;
  err.Pub.emit_message = DecodeMessage;
  err.Damaged = false;
  err.Progress.progress_monitor = LimitScans;
  if (setjmp(err.Jump)) {
    std::memcpy(message, err.Message, JMSG_LENGTH_MAX);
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
  if (cinfo.jpeg_color_space != JCS_GRAYSCALE && cinfo.jpeg_color_space != JCS_YCbCr &&
      cinfo.jpeg_color_space != JCS_RGB) {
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

// Lowers the calling thread one step below normal; failure is harmless.
void LowerThreadPriority() {
  const pid_t tid = gettid();
  errno = 0;
  const int current = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
  if (current == -1 && errno != 0) return;
  (void)setpriority(PRIO_PROCESS, static_cast<id_t>(tid), current + 1);
}

// The archive file, read front to back with the loader's error codes.
class FileSource final : public ByteSource {
 public:
  ~FileSource() override {
    if (FFd >= 0) (void)::close(FFd);  // a failed close is ignored
  }
  // 0, or the operating system's error number.
  int32_t Open(const std::filesystem::path& path) {
    FFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (FFd < 0) return errno;
    struct stat st {};
    if (::fstat(FFd, &st) != 0) return errno;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    FSize = st.st_size;
    return 0;
  }
  int32_t Read(std::span<uint8_t> out) override {
    std::size_t done = 0;
    while (done < out.size()) {
      const ssize_t n = ::read(FFd, out.data() + done, out.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      if (n == 0) {
        FPos += static_cast<int64_t>(done);
        return kReadPastEndCode;
      }
      done += static_cast<std::size_t>(n);
    }
    FPos += static_cast<int64_t>(done);
    return 0;
  }
  int64_t Remaining() const override { return std::max<int64_t>(0, FSize - FPos); }
  int64_t Offset() const override { return FPos; }

 private:
  int FFd = -1;
  int64_t FSize = 0;
  int64_t FPos = 0;
};

LoadFailure Failure(RecordKind kind, int32_t code, std::string detail) {
  return LoadFailure{kind, code, std::move(detail)};
}

LoadFailure Failure(RecordKind kind, const RecordError& e) { return LoadFailure{kind, e.Code, e.What}; }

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
    case kBadWidth: return "JPEG " + std::to_string(dims[0]) + " pixels wide (not 640)";
    case kNoColour: return "JPEG cannot be decoded to colour";
    case kTooTall: return "JPEG " + std::to_string(dims[1]) + " rows high, room for " + std::to_string(maxRows);
    case kDamaged: return std::string("JPEG data damaged: ") + message;
  }
  return "JPEG decode failed";
}

// ---- The asset slots ----------------------------------------------------------

TavikAssets::TavikAssets() = default;

TavikAssets::~TavikAssets() {
  // Workers write into the decode buffers and the picture records: they must
  // all have finished before any of it is freed.
  WaitForDecodes();
}

void TavikAssets::ClearPictureSlots() {
  for (auto& slot : FPicture) slot.store(nullptr, std::memory_order_release);
}

std::optional<LoadFailure> TavikAssets::LoadAssets(const std::filesystem::path& archive, LoadingProgress& progress) {
  FileSource src;
  if (const int32_t code = src.Open(archive); code != 0) {
    return LoadFailure{std::nullopt, code, "cannot open " + archive.string()};
  }
  for (const CatalogueEntry& entry : kCatalogue) {
    std::optional<LoadFailure> failure;
    switch (entry.Kind) {
      case RecordKind::Jpeg: failure = LoadJpegRecord(src, entry, progress); break;
      case RecordKind::Dot: failure = LoadDotAnimRecord(src, entry.Slot, progress); break;
      case RecordKind::Texture: failure = LoadTextureRecord(src); break;
      case RecordKind::DotSpr:
      case RecordKind::RedDotSpr: failure = LoadSpriteRecord(src, entry.Kind); break;
      case RecordKind::V3D: failure = LoadV3DRecord(src); break;
    }
    if (failure) {
      failure->Detail = "step " + std::to_string(entry.Step) + ": " + failure->Detail;
      return failure;
    }
  }
  if (FLowMemory) {
    // Zeroed, so a picture whose background decode fails shows black rather
    // than whatever the memory held.
    DecodeBuffer1 = std::make_unique<uint32_t[]>(static_cast<std::size_t>(kPictureWidth) * kDecodeBuffer1Rows);
    DecodeBuffer2 = std::make_unique<uint32_t[]>(static_cast<std::size_t>(kPictureWidth) * kDecodeBuffer2Rows);
    if (auto problem = DecodeJpegToBuffer()) return Failure(RecordKind::Jpeg, kFormatBreakCode, "picture 0: " + *problem);
  }
  return std::nullopt;
}

std::optional<LoadFailure> TavikAssets::LoadJpegRecord(ByteSource& src, const CatalogueEntry& entry,
                                                      LoadingProgress& progress) {
  progress.StepLoading("");
  const auto k = static_cast<std::size_t>(entry.Slot);
  BlobHeader header;
  if (auto e = ReadBlobHeader(src, header)) return Failure(RecordKind::Jpeg, *e);
  std::vector<uint8_t> payload;
  if (auto e = ReadBlobPayload(src, header, payload)) return Failure(RecordKind::Jpeg, *e);

  const bool keepCompressed = FLowMemory && (entry.LowMemory == LowMemoryUse::KeptCompressed ||
                                             entry.LowMemory == LowMemoryUse::KeptThenBuffer1);
  // The header decides the allocation, so it is checked before anything is
  // allocated for the picture; a kept picture must fit the buffer it will
  // be decoded into.
  const JpegHeaderInfo info = ProbeJpegHeader(payload);
  if (auto problem = ValidateJpegHeader(info, keepCompressed ? LowMemoryBufferRows(entry) : 0)) {
    return Failure(RecordKind::Jpeg, kFormatBreakCode, "picture " + std::to_string(k) + ": " + *problem);
  }
  if (keepCompressed) {
    FJpeg[k] = std::make_unique<TJpegPicture>(TJpegPicture{std::move(payload), info.Width, info.Height});
    return std::nullopt;
  }
  const std::size_t words = static_cast<std::size_t>(kPictureWidth) * static_cast<std::size_t>(info.Height);
  auto memory = std::unique_ptr<uint32_t[]>(new uint32_t[words]);
  int32_t rows = 0;
  if (auto problem = DecodeJpegToWords(payload, memory.get(), info.Height, rows)) {
    return Failure(RecordKind::Jpeg, kFormatBreakCode, "picture " + std::to_string(k) + ": " + *problem);
  }
  if (rows != info.Height) {
    return Failure(RecordKind::Jpeg, kFormatBreakCode, "picture " + std::to_string(k) + ": decoded " +
                                                          std::to_string(rows) + " of " + std::to_string(info.Height) +
                                                          " rows");
  }
  FPictureRecord[k] = TRawPicture{memory.get(), rows};
  FPictureMemory[k] = std::move(memory);
  FPicture[k].store(&FPictureRecord[k], std::memory_order_release);
  return std::nullopt;
}

std::optional<LoadFailure> TavikAssets::LoadDotAnimRecord(ByteSource& src, int32_t d, LoadingProgress& progress) {
  progress.StepLoading("");
  if (auto e = ReadDotRecord(src, FDotAnim[static_cast<std::size_t>(d)])) {
    return Failure(RecordKind::Dot, e->Code, "dot animation " + std::to_string(d) + ": " + e->What);
  }
  return std::nullopt;
}

std::optional<LoadFailure> TavikAssets::LoadTextureRecord(ByteSource& src) {
  BlobHeader header;
  if (auto e = ReadBlobHeader(src, header)) return Failure(RecordKind::Texture, *e);
  std::vector<uint8_t> payload;
  if (auto e = ReadBlobPayload(src, header, payload)) return Failure(RecordKind::Texture, *e);
  if (auto problem = ValidateTexturePayload(payload)) return Failure(RecordKind::Texture, kFormatBreakCode, *problem);
  FTextureMemory = std::make_unique<uint32_t[]>(static_cast<std::size_t>(kTextureSide) * kTextureSide);
  TextureFromPayload(payload, std::span<uint32_t, 65536>(FTextureMemory.get(), 65536));
  FTexture = FTextureMemory.get();
  return std::nullopt;
}

std::optional<LoadFailure> TavikAssets::LoadSpriteRecord(ByteSource& src, RecordKind kind) {
  BlobHeader header;
  if (auto e = ReadBlobHeader(src, header)) return Failure(kind, *e);
  std::vector<uint8_t> payload;
  if (auto e = ReadBlobPayload(src, header, payload)) return Failure(kind, *e);
  if (auto problem = ValidateSpriteSet(payload)) return Failure(kind, kFormatBreakCode, *problem);
  const TDotSpriteSet set = DecodeSpriteSet(std::span<const uint8_t, kSpriteSetBytes>(payload.data(), kSpriteSetBytes));
  (kind == RecordKind::DotSpr ? DotPlay.DotSpr : DotPlay.RedDotSpr) = set;
  return std::nullopt;
}

std::optional<LoadFailure> TavikAssets::LoadV3DRecord(ByteSource& src) {
  BlobHeader header;
  if (auto e = ReadBlobHeader(src, header)) return Failure(RecordKind::V3D, *e);
  std::vector<uint8_t> payload;
  if (auto e = ReadBlobPayload(src, header, payload)) return Failure(RecordKind::V3D, *e);
  if (auto problem = ValidateV3DBody(payload)) return Failure(RecordKind::V3D, kFormatBreakCode, *problem);
  FObjectData = std::move(payload);
  return std::nullopt;
}

FormatProblem TavikAssets::DecodeJpegToBuffer() {
  if (!FJpeg[0]) return "no compressed picture 0";
  if (!DecodeBuffer1) return "no decode buffer";
  int32_t rows = 0;
  FormatProblem problem = DecodeJpegToWords(FJpeg[0]->Stream, DecodeBuffer1.get(), kDecodeBuffer1Rows, rows);
  // Whether or not the decode succeeded, the slot names the buffer.
  FPictureRecord[0] = TRawPicture{DecodeBuffer1.get(), problem ? std::clamp(FJpeg[0]->Height, 0, kDecodeBuffer1Rows)
                                                               : rows};
  FPicture[0].store(&FPictureRecord[0], std::memory_order_release);
  return problem;
}

void TavikAssets::StartJpegToRaw(int32_t k) {
  if (k < 0 || k >= kPictureCount) return;
  // The toggle names the buffer of the latest request, so it flips for every
  // request and odd requests keep landing in DecodeBuffer2.
  DecodeBufferToggle = DecodeBufferToggle == 1 ? 2 : 1;
  const std::size_t which = DecodeBufferToggle == 1 ? 0 : 1;
  uint32_t* const buffer = which == 0 ? DecodeBuffer1.get() : DecodeBuffer2.get();
  const int32_t capacity = which == 0 ? kDecodeBuffer1Rows : kDecodeBuffer2Rows;
  std::unique_ptr<TJpegPicture> source = std::move(FJpeg[static_cast<std::size_t>(k)]);
  if (!source || buffer == nullptr) return;
  // The previous picture in this buffer may still be being written.
  if (FDecodeWorker[which].joinable()) FDecodeWorker[which].join();
  TRawPicture* const record = &FPictureRecord[static_cast<std::size_t>(k)];
  std::atomic<TRawPicture*>* const slot = &FPicture[static_cast<std::size_t>(k)];
  FDecodeWorker[which] = std::thread([source = std::move(source), buffer, capacity, record, slot]() mutable {
    LowerThreadPriority();
    int32_t rows = 0;
    const FormatProblem problem = DecodeJpegToWords(source->Stream, buffer, capacity, rows);
    // A failed decode still hands the buffer over, with the rows the header
    // promised: what was decoded, the rest as the buffer held it.
    const int32_t height = problem ? std::clamp(source->Height, 0, capacity) : rows;
    source.reset();
    record->Bits = buffer;
    record->Height = height;
    // Everything above becomes visible to a scene that sees the slot set.
    slot->store(record, std::memory_order_release);
  });
}

void TavikAssets::ReleasePicture(int32_t k) {
  if (!FLowMemory || k < 0 || k >= kPictureCount) return;
  const auto i = static_cast<std::size_t>(k);
  // Only pictures decoded at load own their memory; a decode buffer is never
  // freed here.
  if (!FPictureMemory[i] || FPicture[i].load(std::memory_order_acquire) == nullptr) return;
  FPicture[i].store(nullptr, std::memory_order_release);
  FPictureRecord[i] = TRawPicture{};
  FPictureMemory[i].reset();
}

void TavikAssets::WaitForDecodes() {
  for (std::thread& worker : FDecodeWorker) {
    if (worker.joinable()) worker.join();
  }
}

}  // namespace tavik
