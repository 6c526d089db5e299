// The asset slots of the show and the loader that fills them from the
// resource archive "Tavik.res": 45 records in one fixed order, no header,
// no index, all integers 32-bit little-endian (format: TavikArchive.h).
//
// The main form derives from TavikAssets, so the slot names are the form's.
// Loading runs once on the main thread; in low-memory mode most pictures
// stay compressed and are decoded later, on request, by background workers
// into two fixed buffers used in turn (StartJpegToRaw).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "assets/TavikArchive.h"
#include "assets/TavikJPegToRaw.h"
#include "screen/TavikDotPlay.h"

namespace tavik {

// TRawPicture, kPictureWidth and the compressed picture TJpegPicture come
// with the picture decoding (TavikJPegToRaw.h).
inline constexpr int32_t kPictureCount = 32;
inline constexpr int32_t kDotAnimCount = 12;

// Told once per picture record and once per dot record while loading.
class LoadingProgress {
 public:
  virtual ~LoadingProgress() = default;
  virtual void StepLoading(std::string_view text) = 0;
};

// Why loading stopped. Kind is empty when the archive could not be opened.
struct LoadFailure {
  std::optional<RecordKind> Kind;
  int32_t Code = 0;  // errno, 100 (read past the end) or 200 (format break)
  std::string Detail;  // what broke, for tools and tests; not shown to the viewer

  // "Resource file (Tavik.res) open error: <code>", "Resource (<kind>) load
  // error: <code>", or "Resource (jpeg) load error" (no code).
  [[nodiscard]] std::string Message() const;
};

class TavikAssets {
 public:
  TavikAssets();
  virtual ~TavikAssets();
  TavikAssets(const TavikAssets&) = delete;
  TavikAssets& operator=(const TavikAssets&) = delete;

  // Low-memory mode, chosen before loading.
  bool FLowMemory = false;
  // Kept-compressed pictures (low-memory mode only); nil otherwise.
  std::array<std::unique_ptr<TJpegPicture>, kPictureCount> FJpeg;
  // Decoded pictures; nil = not decoded (yet). Written by the loader and by
  // the background workers (release store); scenes read with acquire.
  std::array<std::atomic<TRawPicture*>, kPictureCount> FPicture{};
  std::array<TDotAnim, kDotAnimCount> FDotAnim;
  // 256 x 256 texels, top row first.
  const uint32_t* FTexture = nullptr;
  // The V3D payload exactly as read.
  std::vector<uint8_t> FObjectData;
  // The dot player; the loader fills its DotSpr and RedDotSpr.
  TDotPlay DotPlay;
  // Highest background request number started; the form sets it to 0.
  int32_t FLastDecode = 0;

  // The low-memory decode buffers (allocated at the end of loading in
  // low-memory mode) and the buffer the latest background decode used.
  std::unique_ptr<uint32_t[]> DecodeBuffer1;  // 640 x 850 words
  std::unique_ptr<uint32_t[]> DecodeBuffer2;  // 640 x 2340 words
  int32_t DecodeBufferToggle = 1;

  // Sets every picture slot to nil.
  void ClearPictureSlots();
  // Reads the whole archive into the slots, stepping progress 41 times.
  [[nodiscard]] std::optional<LoadFailure> LoadAssets(const std::filesystem::path& archive,
                                                      LoadingProgress& progress);

  // Starts the background decode of kept-compressed picture k (the form has
  // checked low-memory mode and the request number): flips the toggle, takes
  // the compressed picture out of FJpeg[k], and decodes it on a worker at
  // below-normal priority into the buffer the toggle names, publishing it in
  // FPicture[k] when done. A still-running decode into the same buffer is
  // waited for first, so two threads never write one buffer. The toggle
  // flips even when FJpeg[k] is empty (then nothing starts), so every
  // request keeps the buffer its number was checked against at load.
  void StartJpegToRaw(int32_t k);
  // Low-memory mode only: frees load-time picture k and sets its slot nil.
  void ReleasePicture(int32_t k);
  // Joins every running background decode.
  void WaitForDecodes();

  // Decodes FJpeg[0] into DecodeBuffer1 and points FPicture[0] at it; FJpeg[0]
  // keeps its stream. Fails on a stream that does not decode.
  [[nodiscard]] FormatProblem DecodeJpegToBuffer();

  // The picture in slot k (acquire), or nil (also for k outside 0..31).
  [[nodiscard]] const TRawPicture* Picture(int32_t k) const {
    if (k < 0 || k >= kPictureCount) return nullptr;
    return FPicture[static_cast<std::size_t>(k)].load(std::memory_order_acquire);
  }

 private:
  [[nodiscard]] std::optional<LoadFailure> LoadJpegRecord(ByteSource& src, const CatalogueEntry& entry,
                                                          LoadingProgress& progress);
  [[nodiscard]] std::optional<LoadFailure> LoadDotAnimRecord(ByteSource& src, int32_t d, LoadingProgress& progress);
  [[nodiscard]] std::optional<LoadFailure> LoadTextureRecord(ByteSource& src);
  [[nodiscard]] std::optional<LoadFailure> LoadDotSprRecord(ByteSource& src);
  [[nodiscard]] std::optional<LoadFailure> LoadRedDotSprRecord(ByteSource& src);
  [[nodiscard]] std::optional<LoadFailure> LoadSpriteRecord(ByteSource& src, RecordKind kind, TDotSpriteSet& table);
  [[nodiscard]] std::optional<LoadFailure> LoadV3DRecord(ByteSource& src);

  // The picture records the slots point at: one per slot, so a worker can
  // fill in its picture's Bits and Height before publishing the address.
  std::array<TRawPicture, kPictureCount> FPictureRecord{};
  // Memory of the pictures decoded at load (nil for buffer pictures).
  std::array<std::unique_ptr<uint32_t[]>, kPictureCount> FPictureMemory;
  std::unique_ptr<uint32_t[]> FTextureMemory;
  // The worker writing into DecodeBuffer1 / DecodeBuffer2, if any.
  std::array<std::thread, 2> FDecodeWorker;
};

}  // namespace tavik
