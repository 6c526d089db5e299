// The loader and the asset slots: reading the archive into them, the
// low-memory decode buffers and the background requests. See TavikAssets.h.
#include "assets/TavikAssets.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <system_error>

#include "screen/zelDIB.h"
#include "system/System.h"

namespace tavik {

std::string LoadFailure::Message() const {
  if (!Kind) return "Resource file (Tavik.res) open error: " + std::to_string(Code);
  if (*Kind == RecordKind::Jpeg) return "Resource (jpeg) load error";
  return "Resource (" + std::string(RecordKindName(*Kind)) + ") load error: " + std::to_string(Code);
}

namespace {

// The archive file, read front to back with the loader's error codes.
class FileSource final : public ByteSource {
 public:
  // 0, or the operating system's error number as Linux numbers it.
  int32_t Open(const std::filesystem::path& path) { return FFile.Open(path); }
  int32_t Read(std::span<uint8_t> out) override {
    std::size_t got = 0;
    if (const int32_t error = FFile.Read(out, got); error != 0) return error;
    FPos += static_cast<int64_t>(got);
    return got < out.size() ? kReadPastEndCode : 0;
  }
  int64_t Remaining() const override { return std::max<int64_t>(0, FFile.Size() - FPos); }
  int64_t Offset() const override { return FPos; }

 private:
  sys::InputFile FFile;
  int64_t FPos = 0;
};

LoadFailure Failure(RecordKind kind, int32_t code, std::string detail) {
  return LoadFailure{kind, code, std::move(detail)};
}

LoadFailure Failure(RecordKind kind, const RecordError& e) { return LoadFailure{kind, e.Code, e.What}; }

// Reads a blob record (header, then payload) and checks the payload with
// `validate`. Every failure is reported as `kind`; a payload the check
// refuses is a format break.
std::optional<LoadFailure> ReadCheckedBlob(ByteSource& src, RecordKind kind,
                                           FormatProblem (*validate)(std::span<const uint8_t>),
                                           std::vector<uint8_t>& payload) {
  BlobHeader header;
  if (auto e = ReadBlobHeader(src, header)) return Failure(kind, *e);
  if (auto e = ReadBlobPayload(src, header, payload)) return Failure(kind, *e);
  if (auto problem = validate(payload)) return Failure(kind, kFormatBreakCode, *problem);
  return std::nullopt;
}

}  // namespace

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

// ---- Loading -------------------------------------------------------------------

// A picture decoded at load: its rows, or why it did not decode.
struct DecodedPicture {
  int32_t Rows = 0;
  FormatProblem Problem;
};

struct TavikAssets::PendingRecord {
  const CatalogueEntry* Entry = nullptr;
  std::optional<LoadFailure> Failure;  // found while reading
  std::future<DecodedPicture> Decoded;  // a picture decoded at load
  uint32_t* Bits = nullptr;             // and where it is decoded to
  std::unique_ptr<TJpegPicture> Kept;   // a picture kept compressed
  TDotAnim Dots;                        // as far as it was read, even when bad
  std::vector<uint8_t> Payload;         // texture, sprite set or object
};

// Runs the load-time decodes on worker threads, first given first started;
// with no workers each runs at once on the calling thread.
class TavikAssets::DecodePool {
 public:
  explicit DecodePool(int32_t threads) {
    try {
      for (int32_t i = 0; i < threads; ++i) FWorkers.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      // Fewer workers, or none: the decodes still run, only more slowly.
    }
  }
  ~DecodePool() {
    {
      const std::lock_guard lock(FMutex);
      FStopping = true;
      FJobs.clear();  // jobs not started belong to records that are never stored
    }
    FWake.notify_all();
    for (std::thread& worker : FWorkers) worker.join();
  }
  DecodePool(const DecodePool&) = delete;
  DecodePool& operator=(const DecodePool&) = delete;

  [[nodiscard]] bool Inline() const { return FWorkers.empty(); }

  template <typename Work>
  [[nodiscard]] std::future<DecodedPicture> Submit(Work work) {
    std::packaged_task<DecodedPicture()> job(std::move(work));
    std::future<DecodedPicture> done = job.get_future();
    if (Inline()) {
      job();
      return done;
    }
    {
      const std::lock_guard lock(FMutex);
      FJobs.push_back(std::move(job));
    }
    FWake.notify_one();
    return done;
  }

 private:
  void Work() {
    for (;;) {
      std::packaged_task<DecodedPicture()> job;
      {
        std::unique_lock lock(FMutex);
        FWake.wait(lock, [this] { return FStopping || !FJobs.empty(); });
        if (FJobs.empty()) return;
        job = std::move(FJobs.front());
        FJobs.pop_front();
      }
      job();
    }
  }

  std::mutex FMutex;
  std::condition_variable FWake;
  std::deque<std::packaged_task<DecodedPicture()>> FJobs;
  bool FStopping = false;
  std::vector<std::thread> FWorkers;
};

namespace {

// Threads for the load-time decodes: 0 asks for one per core.
int32_t DecodeThreadCount(int32_t asked) {
  if (!sys::ThreadsAvailable()) return 1;
  if (asked > 0) return asked;
  return std::max(1, static_cast<int32_t>(std::thread::hardware_concurrency()));
}

bool Ready(const std::future<DecodedPicture>& decoded) {
  return !decoded.valid() || decoded.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

}  // namespace

std::optional<LoadFailure> TavikAssets::LoadAssets(const std::filesystem::path& archive, bool lowMemory,
                                                   LoadingProgress& progress, int32_t decodeThreads) {
  FLowMemory = lowMemory;
  FileSource src;
  if (const int32_t code = src.Open(archive); code != 0) {
    return LoadFailure{std::nullopt, code, "cannot open " + archive.string()};
  }
  // One thread asked for means no workers: each picture is decoded as its
  // record is read.
  const int32_t threads = lowMemory ? 1 : DecodeThreadCount(decodeThreads);
  DecodePool pool(threads > 1 ? threads : 0);
  // Reading stops at the first record found bad while reading; a bad
  // picture stream is found only by its decode, so whichever comes first
  // in file order is the failure reported.
  std::deque<PendingRecord> pending;
  auto storeFront = [&] {
    PendingRecord record = std::move(pending.front());
    pending.pop_front();
    return StoreRecord(record, progress);
  };
  for (const CatalogueEntry& entry : kCatalogue) {
    pending.push_back(ReadRecord(src, entry, pool));
    const bool bad = pending.back().Failure.has_value();
    // What is decoded already is stored now, so the gauge moves with the
    // decodes.
    while (!pending.empty() && Ready(pending.front().Decoded)) {
      if (auto failure = storeFront()) return failure;
    }
    if (bad) break;
  }
  while (!pending.empty()) {
    if (auto failure = storeFront()) return failure;
  }
  if (FLowMemory) {
    // Zeroed, so a picture whose background decode fails shows black rather
    // than whatever the memory held.
    FDecodeBuffer1 = std::make_unique<uint32_t[]>(static_cast<std::size_t>(kPictureWidth) * kDecodeBuffer1Rows);
    FDecodeBuffer2 = std::make_unique<uint32_t[]>(static_cast<std::size_t>(kPictureWidth) * kDecodeBuffer2Rows);
    if (auto problem = DecodeJpegToBuffer()) return Failure(RecordKind::Jpeg, kFormatBreakCode, "picture 0: " + *problem);
  }
  return std::nullopt;
}

TavikAssets::PendingRecord TavikAssets::ReadRecord(ByteSource& src, const CatalogueEntry& entry,
                                                   DecodePool& pool) {
  PendingRecord record;
  record.Entry = &entry;
  std::optional<LoadFailure>& failure = record.Failure;
  switch (entry.Kind) {
    case RecordKind::Jpeg: {
      const int32_t k = entry.Slot;
      BlobHeader header;
      std::vector<uint8_t> payload;
      std::optional<RecordError> error = ReadBlobHeader(src, header);
      if (!error) error = ReadBlobPayload(src, header, payload);
      if (error) {
        failure = Failure(RecordKind::Jpeg, *error);
        break;
      }
      const bool keepCompressed = FLowMemory && (entry.LowMemory == LowMemoryUse::KeptCompressed ||
                                                 entry.LowMemory == LowMemoryUse::KeptThenBuffer1);
      // The header decides the allocation, so it is checked before anything
      // is allocated for the picture; a kept picture must fit the buffer it
      // will be decoded into.
      const JpegHeaderInfo info = ProbeJpegHeader(payload);
      if (auto problem = ValidateJpegHeader(info, keepCompressed ? LowMemoryBufferRows(entry) : 0)) {
        failure = Failure(RecordKind::Jpeg, kFormatBreakCode, "picture " + std::to_string(k) + ": " + *problem);
      } else if (keepCompressed) {
        record.Kept = std::make_unique<TJpegPicture>(TJpegPicture{std::move(payload), info.Width, info.Height});
      } else {
        // The memory is handed out here, in file order, so where each picture
        // lies does not depend on which decode finishes first.
        const std::size_t words = static_cast<std::size_t>(kPictureWidth) * static_cast<std::size_t>(info.Height);
        if (FLowMemory) {
          FPictureMemory[static_cast<std::size_t>(k)].reset(new uint32_t[words]);
          record.Bits = FPictureMemory[static_cast<std::size_t>(k)].get();
        } else {
          record.Bits = FLoadedPictures.Allocate(words);
        }
        record.Decoded = pool.Submit([stream = std::move(payload), dest = record.Bits, height = info.Height] {
          DecodedPicture done;
          done.Problem = DecodeJpegToWords(stream, dest, height, done.Rows);
          if (!done.Problem && done.Rows != height) {
            done.Problem = "decoded " + std::to_string(done.Rows) + " of " + std::to_string(height) + " rows";
          }
          return done;
        });
      }
      break;
    }
    case RecordKind::Dot:
      if (auto e = ReadDotRecord(src, record.Dots)) {
        failure = Failure(RecordKind::Dot, e->Code, "dot animation " + std::to_string(entry.Slot) + ": " + e->What);
      }
      break;
    case RecordKind::Texture:
      failure = ReadCheckedBlob(src, entry.Kind, ValidateTexturePayload, record.Payload);
      break;
    case RecordKind::DotSpr:
    case RecordKind::RedDotSpr:
      failure = ReadCheckedBlob(src, entry.Kind, ValidateSpriteSet, record.Payload);
      break;
    case RecordKind::V3D:
      failure = ReadCheckedBlob(src, entry.Kind, ValidateV3DBody, record.Payload);
      break;
  }
  return record;
}

std::optional<LoadFailure> TavikAssets::StoreRecord(PendingRecord& record, LoadingProgress& progress) {
  const CatalogueEntry& entry = *record.Entry;
  const auto slot = static_cast<std::size_t>(entry.Slot);
  std::optional<LoadFailure> failure = std::move(record.Failure);
  switch (entry.Kind) {
    case RecordKind::Jpeg:
      progress.StepLoading("");
      if (record.Kept) {
        FJpeg[slot] = std::move(record.Kept);
      } else if (record.Decoded.valid()) {
        DecodedPicture done = record.Decoded.get();
        if (done.Problem) {
          failure = Failure(RecordKind::Jpeg, kFormatBreakCode, "picture " + std::to_string(slot) + ": " + *done.Problem);
        } else {
          FPictureRecord[slot] = TRawPicture{record.Bits, done.Rows};
          FPicture[slot].store(&FPictureRecord[slot], std::memory_order_release);
        }
      }
      break;
    case RecordKind::Dot:
      progress.StepLoading("");
      FDotAnim[slot] = std::move(record.Dots);
      break;
    case RecordKind::Texture:
      if (failure) break;
      FTextureMemory = std::make_unique<uint32_t[]>(static_cast<std::size_t>(kTextureSide) * kTextureSide);
      TextureFromPayload(record.Payload, std::span<uint32_t, 65536>(FTextureMemory.get(), 65536));
      break;
    case RecordKind::DotSpr:
    case RecordKind::RedDotSpr:
      if (failure) break;
      (entry.Kind == RecordKind::DotSpr ? FDotSpr : FRedDotSpr) =
          DecodeSpriteSet(std::span<const uint8_t, kSpriteSetBytes>(record.Payload.data(), kSpriteSetBytes));
      break;
    case RecordKind::V3D:
      if (!failure) FObjectData = std::move(record.Payload);
      break;
  }
  if (failure) failure->Detail = "step " + std::to_string(entry.Step) + ": " + failure->Detail;
  return failure;
}

FormatProblem TavikAssets::DecodeJpegToBuffer() {
  if (!FJpeg[0]) return "no compressed picture 0";
  if (!FDecodeBuffer1) return "no decode buffer";
  int32_t rows = 0;
  FormatProblem problem = DecodeJpegToWords(FJpeg[0]->Stream, FDecodeBuffer1.get(), kDecodeBuffer1Rows, rows);
  // Whether or not the decode succeeded, the slot names the buffer.
  FPictureRecord[0] = TRawPicture{FDecodeBuffer1.get(), problem ? std::clamp(FJpeg[0]->Height, 0, kDecodeBuffer1Rows)
                                                               : rows};
  FPicture[0].store(&FPictureRecord[0], std::memory_order_release);
  return problem;
}

void TavikAssets::StartJpegToRaw(int32_t k) {
  if (k < 0 || k >= kPictureCount) return;
  // The toggle names the buffer of the latest request, so it flips for every
  // request and odd requests keep landing in DecodeBuffer2.
  FDecodeBufferToggle = FDecodeBufferToggle == 1 ? 2 : 1;
  const std::size_t which = FDecodeBufferToggle == 1 ? 0 : 1;
  uint32_t* const buffer = which == 0 ? FDecodeBuffer1.get() : FDecodeBuffer2.get();
  const int32_t capacity = which == 0 ? kDecodeBuffer1Rows : kDecodeBuffer2Rows;
  std::unique_ptr<TJpegPicture> source = std::move(FJpeg[static_cast<std::size_t>(k)]);
  if (!source || buffer == nullptr) return;
  ThreadJpegToRaw job(std::move(source), FPicture[static_cast<std::size_t>(k)],
                      FPictureRecord[static_cast<std::size_t>(k)], buffer, capacity);
  // Without threads (the web page's build) a requested picture is decoded
  // in the frame that asks for it. The scenes ask well before a picture is
  // shown, so the frames are those of a machine whose decodes are quick.
  if (!sys::ThreadsAvailable()) {
    job.Decode();
    return;
  }
  // The previous picture in this buffer may still be being written.
  if (FDecodeWorker[which].joinable()) FDecodeWorker[which].join();
  FDecodeWorker[which] = std::thread([job = std::move(job)]() mutable { job.Execute(); });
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

void TavikAssets::MakeRedScreen() {
  const int32_t bytes = kPictureWidth * kScreenHeight * 4;
  FRedScreenBits.resize(static_cast<std::size_t>(bytes) / 4);
  FillDWords(kRedScreenColour, bytes, FRedScreenBits.data());
  FRedScreen = TRawPicture{FRedScreenBits.data(), kScreenHeight};
}

const TDotAnim& TavikAssets::DotAnim(int32_t d) const {
  static const TDotAnim kNone;
  if (d < 0 || d >= kDotAnimCount) return kNone;
  return FDotAnim[static_cast<std::size_t>(d)];
}

const TJpegPicture* TavikAssets::Compressed(int32_t k) const {
  if (k < 0 || k >= kPictureCount) return nullptr;
  return FJpeg[static_cast<std::size_t>(k)].get();
}

std::span<uint32_t> TavikAssets::DecodeBuffer(int32_t which) {
  uint32_t* const bits = which == 1 ? FDecodeBuffer1.get() : which == 2 ? FDecodeBuffer2.get() : nullptr;
  if (bits == nullptr) return {};
  return {bits, static_cast<std::size_t>(kPictureWidth) * (which == 1 ? kDecodeBuffer1Rows : kDecodeBuffer2Rows)};
}

// ---- Assets made in memory ----------------------------------------------------

void TavikAssets::SetPicture(int32_t k, TRawPicture* picture) {
  if (k < 0 || k >= kPictureCount) return;
  FPicture[static_cast<std::size_t>(k)].store(picture, std::memory_order_release);
}

void TavikAssets::SetDotAnim(int32_t d, TDotAnim anim) {
  if (d < 0 || d >= kDotAnimCount) return;
  FDotAnim[static_cast<std::size_t>(d)] = std::move(anim);
}

void TavikAssets::SetDotSprites(const TDotSpriteSet& dots, const TDotSpriteSet& red) {
  FDotSpr = dots;
  FRedDotSpr = red;
}

void TavikAssets::SetObjectData(std::vector<uint8_t> v3d) { FObjectData = std::move(v3d); }

}  // namespace tavik
