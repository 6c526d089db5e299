// The asset slots of the show and the loader that fills them from the
// resource archive "Tavik.res": 45 records in one fixed order, no header,
// no index, all integers 32-bit little-endian (format: TavikArchive.h).
//
// The main form holds one TavikAssets. Loading runs once on the main thread;
// in low-memory mode most pictures stay compressed and are decoded later, on
// request, by background workers into two fixed buffers used in turn
// (StartJpegToRaw).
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

#include "assets/PictureMemory.h"
#include "assets/TavikArchive.h"
#include "assets/TavikJPegToRaw.h"
#include "screen/TavikDotPlay.h"

namespace tavik {

// TRawPicture and the compressed picture TJpegPicture come with the picture
// decoding (TavikJPegToRaw.h); kPictureCount and kDotAnimCount with the show
// script.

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
  ~TavikAssets();
  TavikAssets(const TavikAssets&) = delete;
  TavikAssets& operator=(const TavikAssets&) = delete;

  // ---- Loading ----

  // Sets every picture slot to null.
  void ClearPictureSlots();
  // Reads the whole archive into the slots, stepping progress 41 times. In
  // low-memory mode most pictures stay compressed, picture 0 is decoded into
  // the first decode buffer at the end, and the buffers are allocated then.
  // In normal mode the pictures are decoded on decodeThreads threads (0: one
  // per core; 1: one after the other on the calling thread) while the
  // records are read on; every record is still stored, and progress
  // stepped, in file order, so the slots, the steps and the failure
  // reported are those of one record after the other. Low-memory mode
  // always works on the calling thread.
  [[nodiscard]] std::optional<LoadFailure> LoadAssets(const std::filesystem::path& archive, bool lowMemory,
                                                      LoadingProgress& progress, int32_t decodeThreads = 0);
  // Makes the all-red picture the red flashes step towards.
  void MakeRedScreen();

  // ---- The slots ----

  [[nodiscard]] bool LowMemory() const { return FLowMemory; }
  // The picture in slot k (acquire), or null: not decoded (yet), released, or
  // k outside 0..31.
  [[nodiscard]] const TRawPicture* Picture(int32_t k) const {
    if (k < 0 || k >= kPictureCount) return nullptr;
    return FPicture[static_cast<std::size_t>(k)].load(std::memory_order_acquire);
  }
  // The all-red picture, null until MakeRedScreen.
  [[nodiscard]] const TRawPicture* RedScreen() const { return FRedScreen.Bits != nullptr ? &FRedScreen : nullptr; }
  // Dot animation d (an empty one for d outside 0..11).
  [[nodiscard]] const TDotAnim& DotAnim(int32_t d) const;
  [[nodiscard]] const TDotSpriteSet& DotSprites() const { return FDotSpr; }
  [[nodiscard]] const TDotSpriteSet& RedDotSprites() const { return FRedDotSpr; }
  // 256 x 256 texels, top row first; null before the texture record is read.
  [[nodiscard]] const uint32_t* Texture() const { return FTextureMemory.get(); }
  // The V3D payload exactly as read.
  [[nodiscard]] std::span<const uint8_t> ObjectData() const { return FObjectData; }
  // Kept-compressed picture k (low-memory mode, until its decode takes it).
  [[nodiscard]] const TJpegPicture* Compressed(int32_t k) const;
  // The low-memory decode buffers (which = 1 or 2), empty before loading in
  // low-memory mode, and the buffer the latest background request used.
  [[nodiscard]] std::span<uint32_t> DecodeBuffer(int32_t which);
  [[nodiscard]] int32_t LastDecodeBuffer() const { return FDecodeBufferToggle; }

  // ---- Background decoding (low-memory mode) ----

  // Starts the background decode of kept-compressed picture k (the form has
  // checked low-memory mode and the request number): flips the toggle, takes
  // the compressed picture out of its slot, and decodes it on a worker at
  // below-normal priority into the buffer the toggle names, publishing it in
  // picture slot k when done. A still-running decode into the same buffer is
  // waited for first, so two threads never write one buffer. The toggle
  // flips even when there is no compressed picture k (then nothing starts),
  // so every request keeps the buffer its number was checked against. A
  // build without threads decodes at once, on the calling thread.
  void StartJpegToRaw(int32_t k);
  // Low-memory mode only: frees load-time picture k and sets its slot null.
  void ReleasePicture(int32_t k);
  // Joins every running background decode.
  void WaitForDecodes();

  // ---- Assets made in memory (tests and tools) ----

  // Points slot k at a picture the caller keeps alive.
  void SetPicture(int32_t k, TRawPicture* picture);
  void SetDotAnim(int32_t d, TDotAnim anim);
  void SetDotSprites(const TDotSpriteSet& dots, const TDotSpriteSet& red);
  void SetObjectData(std::vector<uint8_t> v3d);

 private:
  // A record read from the archive and not yet stored in its slot, and the
  // threads that decode the pictures meanwhile (TavikAssets.cpp).
  struct PendingRecord;
  class DecodePool;
  [[nodiscard]] PendingRecord ReadRecord(ByteSource& src, const CatalogueEntry& entry, DecodePool& pool);
  // Steps progress for a picture or dot record, then stores the record (a
  // picture waits for its decode) or returns why it is bad.
  [[nodiscard]] std::optional<LoadFailure> StoreRecord(PendingRecord& record, LoadingProgress& progress);
  // Decodes compressed picture 0 into DecodeBuffer1 and points its slot at
  // it; picture 0 keeps its stream. Fails on a stream that does not decode.
  [[nodiscard]] FormatProblem DecodeJpegToBuffer();

  bool FLowMemory = false;
  // Kept-compressed pictures (low-memory mode only); null otherwise.
  std::array<std::unique_ptr<TJpegPicture>, kPictureCount> FJpeg;
  // Decoded pictures; null = not decoded (yet). Written by the loader and by
  // the background workers (release store); scenes read with acquire.
  std::array<std::atomic<TRawPicture*>, kPictureCount> FPicture{};
  // The picture records the slots point at: one per slot, so a worker can
  // fill in its picture's Bits and Height before publishing the address.
  std::array<TRawPicture, kPictureCount> FPictureRecord{};
  // Memory of the pictures decoded at load: in normal mode all of it in one
  // place, never released; in low-memory mode one block per picture (null
  // for buffer pictures), released as the scenes are done with them.
  PictureMemory FLoadedPictures;
  std::array<std::unique_ptr<uint32_t[]>, kPictureCount> FPictureMemory;
  std::array<TDotAnim, kDotAnimCount> FDotAnim;
  TDotSpriteSet FDotSpr;
  TDotSpriteSet FRedDotSpr;
  std::unique_ptr<uint32_t[]> FTextureMemory;
  std::vector<uint8_t> FObjectData;
  std::vector<uint32_t> FRedScreenBits;
  TRawPicture FRedScreen;

  // The low-memory decode buffers (allocated at the end of loading in
  // low-memory mode), the buffer the latest request used, and the worker
  // writing into each, if any.
  std::unique_ptr<uint32_t[]> FDecodeBuffer1;  // 640 x 850 words
  std::unique_ptr<uint32_t[]> FDecodeBuffer2;  // 640 x 2340 words
  int32_t FDecodeBufferToggle = 1;
  std::array<std::thread, 2> FDecodeWorker;
};

}  // namespace tavik
