// Fuzz target: a jpeg record's payload on its way to a picture. The input
// is one JPEG stream. It goes through the loader's steps: the header check,
// then the load-time decode into memory of exactly the rows the header
// promises, and the low-memory decode on a worker into the fixed buffer the
// picture's height fits (the loader refuses taller kept pictures).
//
// The decoder's fast path (the library writing words) and its reference
// path (24-bit rows through ConvertRow) must agree on every stream.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "assets/TavikArchive.h"
#include "assets/TavikJPegToRaw.h"
#include "fuzz/FuzzSupport.h"

using namespace tavik;

namespace {

struct TDecoded {
  std::unique_ptr<uint32_t[]> Words;
  std::size_t Count = 0;
  FormatProblem Problem;
  int32_t Rows = 0;
};

// As the loader allocates it: exactly the promised rows, not cleared.
TDecoded DecodeAtLoad(std::span<const uint8_t> stream, int32_t height, JpegPath path) {
  TDecoded d;
  d.Count = static_cast<std::size_t>(kPictureWidth) * static_cast<std::size_t>(height);
  d.Words = std::unique_ptr<uint32_t[]>(new uint32_t[d.Count]);
  d.Problem = DecodeJpegToWords(stream, d.Words.get(), height, d.Rows, path);
  if (d.Rows < 0 || d.Rows > height) fuzz::Broken("a decode that reports rows it did not have room for");
  return d;
}

bool SameWords(const TDecoded& d, const uint32_t* other) { return std::equal(d.Words.get(), d.Words.get() + d.Count, other); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::span<const uint8_t> stream(data, size);
  const JpegHeaderInfo info = ProbeJpegHeader(stream);
  if (ValidateJpegHeader(info)) return 0;

  const TDecoded fast = DecodeAtLoad(stream, info.Height, JpegPath::Fast);
  const TDecoded reference = DecodeAtLoad(stream, info.Height, JpegPath::Reference);
  if (fast.Problem.has_value() != reference.Problem.has_value()) fuzz::Broken("the two decode paths disagree on a stream");
  // Only a whole decode writes every word.
  if (!fast.Problem && (fast.Rows != reference.Rows || !SameWords(fast, reference.Words.get()))) {
    fuzz::Broken("the two decode paths give different words");
  }

  if (info.Height > kDecodeBuffer2Rows) return 0;
  static const auto buffer1 = std::make_unique<uint32_t[]>(static_cast<std::size_t>(kPictureWidth) * kDecodeBuffer1Rows);
  static const auto buffer2 = std::make_unique<uint32_t[]>(static_cast<std::size_t>(kPictureWidth) * kDecodeBuffer2Rows);
  const bool first = info.Height <= kDecodeBuffer1Rows;
  uint32_t* const buffer = first ? buffer1.get() : buffer2.get();
  const int32_t bufferRows = first ? kDecodeBuffer1Rows : kDecodeBuffer2Rows;

  std::atomic<TRawPicture*> slot{nullptr};
  TRawPicture record;
  auto source = std::make_unique<TJpegPicture>(
      TJpegPicture{std::vector<uint8_t>(stream.begin(), stream.end()), info.Width, info.Height});
  std::thread worker([job = ThreadJpegToRaw(std::move(source), slot, record, buffer, bufferRows)]() mutable {
    job.Execute();
  });
  worker.join();
  const TRawPicture* shown = slot.load(std::memory_order_acquire);
  if (shown != &record || record.Bits != buffer) fuzz::Broken("a background decode did not hand its buffer over");
  if (record.Height < 0 || record.Height > bufferRows) fuzz::Broken("a background picture taller than its buffer");
  if (!fast.Problem) {
    if (record.Height != fast.Rows || !SameWords(fast, buffer)) {
      fuzz::Broken("a background decode differs from the decode at load");
    }
  }
  return 0;
}
