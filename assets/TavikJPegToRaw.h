// TavikJPegToRaw: turning the archive's JPEG streams into raw pictures,
// at load time or on a background worker.
//
// A raw picture is 640 words 0x00RRGGBB a row, top row first, no gap; it
// keeps its height so nothing reads past its last row. Decoding always uses
// the same libjpeg settings (full size, 24-bit colour, accurate integer
// IDCT, fancy upsampling, block smoothing, no quantisation).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "assets/TavikArchive.h"
#include "showscript/TavikScript.h"

namespace tavik {

// A raw picture: 640 x Height words 0x00RRGGBB, top row first, no gap.
// Every picture keeps its height, so nothing reads past its last row.
struct TRawPicture {
  uint32_t* Bits = nullptr;
  int32_t Height = 0;
};

// A compressed picture: owns one complete JPEG stream, decodes on demand.
// Width and Height are the stream header's, read when it was made.
struct TJpegPicture {
  std::vector<uint8_t> Stream;
  int32_t Width = 0;
  int32_t Height = 0;
};

// Converts one decoded row of 640 three-byte pixels (red, green, blue) into
// words blue + green * 256 + red * 65536; byte 3 is 0.
void ConvertRow(int32_t row, uint32_t* picture, const uint8_t* decodedRow);

// Decodes a whole JPEG stream with the show's settings (full size, 24-bit
// colour, accurate integer IDCT, fancy upsampling, block smoothing, no
// quantisation) into dest, at most maxRows rows of 640 words. Refuses a
// stream that is not 640 wide, cannot be decoded to colour, or is taller
// than maxRows, and one whose data is damaged. rows receives the rows
// written (also on a failure partway).
//
// Fast: the library writes blue, green, red, pad straight into the words.
// Reference: 24-bit rows through ConvertRow. Both give the same words; the
// build option TAVIK_REFERENCE_PATHS forces the reference.
enum class JpegPath { Fast, Reference };
[[nodiscard]] FormatProblem DecodeJpegToWords(std::span<const uint8_t> stream, uint32_t* dest, int32_t maxRows,
                                              int32_t& rows, JpegPath path = JpegPath::Fast);

// One background decode: takes a compressed picture over, decodes it into
// a fixed buffer and then publishes the picture in its slot. Built on the
// main thread, run once on a worker.
class ThreadJpegToRaw {
 public:
  ThreadJpegToRaw(std::unique_ptr<TJpegPicture> source, std::atomic<TRawPicture*>& targetSlot, TRawPicture& record,
                  uint32_t* buffer, int32_t bufferRows)
      : FSource(std::move(source)), FTargetSlot(&targetSlot), FRecord(&record), FBuffer(buffer),
        FBufferRows(bufferRows) {}

  // Decodes, releases the compressed picture, fills in the record (the
  // buffer and the rows) and stores the record's address into the slot as
  // the last act, with release order: a scene that loads the slot with
  // acquire sees every word. A failed decode still hands the buffer over
  // with the rows the header promised (decoded rows, the rest as the buffer
  // held them). Runs on the worker, one step below normal priority.
  void Execute();
  // The same work on the calling thread, at its priority.
  void Decode();

 private:
  std::unique_ptr<TJpegPicture> FSource;
  std::atomic<TRawPicture*>* FTargetSlot;
  TRawPicture* FRecord;
  uint32_t* FBuffer;
  int32_t FBufferRows;
};

}  // namespace tavik
