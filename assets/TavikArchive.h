// TavikArchive: the format of the resource archive "Tavik.res", usable
// without loading anything.
//
// The archive has no header, no index and no names: it is 45 records in one
// fixed order (the catalogue below), all integers 32-bit little-endian
// two's complement. Two record layouts:
//
//   blob (jpeg, texture, DotSpr, RedDotSpr, V3D): tag (ignored), length L,
//        L payload bytes;
//   dot: frame count N, then N times a packed length Li and Li packed bytes.
//
// Everything that reads or writes archive bytes goes through this header:
// the loader (TavikAssets), the archive tool and the content generator. The
// parsers are defensive: a malformed or hostile archive yields a readable
// problem and a failure code, never a crash, an overrun or an allocation
// larger than the bytes that are actually there.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "screen/TavikDotPlay.h"
#include "showscript/TavikScript.h"

namespace tavik {

inline constexpr int32_t kArchiveRecordCount = 45;
inline constexpr int32_t kJpegRecordCount = 29;
inline constexpr int32_t kDotRecordCount = 12;
// Progress steps of one load: one per jpeg and per dot record.
inline constexpr int32_t kLoadingSteps = kJpegRecordCount + kDotRecordCount;  // 41

// Failure codes besides the operating system's error numbers.
inline constexpr int32_t kReadPastEndCode = 100;  // the file ended inside a read
// A record whose bytes are all there but break the format (a negative
// length, a sprite set that is not 444 bytes, a bad packed frame, ...).
// 200 is not an errno value on any system we run on.
inline constexpr int32_t kFormatBreakCode = 200;

inline constexpr int32_t kBlobHeaderBytes = 8;
inline constexpr int32_t kSpriteRecordBytes = 148;
inline constexpr int32_t kSpriteSetBytes = 3 * kSpriteRecordBytes;  // 444
inline constexpr int32_t kTextureSide = 256;
inline constexpr int32_t kTexturePayloadBytes = kTextureSide * kTextureSide * 3;  // 196608
// Rows of the two low-memory decode buffers: DecodeBuffer1 receives picture
// 0 and even request numbers, DecodeBuffer2 odd ones.
inline constexpr int32_t kDecodeBuffer1Rows = kDecodeBufferRows[0];
inline constexpr int32_t kDecodeBuffer2Rows = kDecodeBufferRows[1];
// The tallest picture we accept. The show's tallest is 2340 rows; a JPEG
// header may claim up to 65500, and the limit keeps a tiny hostile stream
// from having a picture of hundreds of megabytes allocated (10 MB at most).
inline constexpr int32_t kMaxPictureRows = 4096;

enum class RecordKind { Jpeg, Dot, Texture, DotSpr, RedDotSpr, V3D };

// The name the messages use: "jpeg", "dot", "texture", "DotSpr",
// "RedDotSpr", "V3D".
[[nodiscard]] std::string_view RecordKindName(RecordKind kind);

// What low-memory mode does with a jpeg record.
enum class LowMemoryUse {
  None,            // not a picture
  Decoded,         // decoded at load in both modes
  KeptCompressed,  // kept as a stream, decoded in the background on request
  KeptThenBuffer1  // picture 0: kept, then decoded into DecodeBuffer1 at the end of loading
};

struct CatalogueEntry {
  int32_t Step;        // 1..45, the record's place in the file
  RecordKind Kind;
  int32_t Slot;        // picture k, dot animation d, or 0 for the single slots
  LowMemoryUse LowMemory;
  int32_t Request;     // background request number, 0 when none
};

namespace catalogue {
// What low-memory mode does with picture k and which request decodes it
// follow from the show script; the file order does not.
constexpr CatalogueEntry Picture(int32_t step, int32_t k) {
  const int32_t request = script::RequestOfPicture(k);
  const LowMemoryUse use = k == kPictureDecodedAtLoadEnd ? LowMemoryUse::KeptThenBuffer1
                           : request != 0                ? LowMemoryUse::KeptCompressed
                                                         : LowMemoryUse::Decoded;
  return {step, RecordKind::Jpeg, k, use, request};
}
constexpr CatalogueEntry Dots(int32_t step, int32_t d) { return {step, RecordKind::Dot, d, LowMemoryUse::None, 0}; }
constexpr CatalogueEntry Single(int32_t step, RecordKind kind) { return {step, kind, 0, LowMemoryUse::None, 0}; }
}  // namespace catalogue

// The 45 records in file order.
inline constexpr std::array<CatalogueEntry, kArchiveRecordCount> kCatalogue = [] {
  using namespace catalogue;
  return std::array<CatalogueEntry, kArchiveRecordCount>{{
    Picture(1, 15), Picture(2, 16), Dots(3, 1), Dots(4, 3), Dots(5, 8),
    Picture(6, 3), Picture(7, 4), Picture(8, 5), Picture(9, 6), Picture(10, 7),
    Picture(11, 8), Picture(12, 9), Picture(13, 10), Picture(14, 11), Picture(15, 12),
    Picture(16, 13), Picture(17, 14), Dots(18, 2), Dots(19, 4), Dots(20, 0),
    Dots(21, 5), Dots(22, 6), Dots(23, 9), Picture(24, 20), Picture(25, 21),
    Picture(26, 22), Picture(27, 23), Dots(28, 7), Dots(29, 10), Dots(30, 11),
    Single(31, RecordKind::Texture), Picture(32, 0), Single(33, RecordKind::DotSpr), Picture(34, 1), Picture(35, 2),
    Single(36, RecordKind::RedDotSpr), Picture(37, 24), Picture(38, 25), Picture(39, 26), Picture(40, 27),
    Picture(41, 28), Picture(42, 30), Picture(43, 29), Picture(44, 31), Single(45, RecordKind::V3D),
  }};
}();

// The catalogue entry of picture k (0..31), or null for 17..19 and others.
[[nodiscard]] const CatalogueEntry* CatalogueEntryOfPicture(int32_t k);
// Rows of the low-memory decode buffer a kept-compressed picture is decoded
// into (850 for picture 0 and even requests, 2340 for odd ones); 0 for a
// picture that is decoded at load.
[[nodiscard]] int32_t LowMemoryBufferRows(const CatalogueEntry& entry);


// ---- Little-endian fields -------------------------------------------------

[[nodiscard]] constexpr uint16_t ReadLE16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
[[nodiscard]] constexpr uint32_t ReadLE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
[[nodiscard]] constexpr int32_t ReadLE32s(const uint8_t* p) { return static_cast<int32_t>(ReadLE32(p)); }
[[nodiscard]] constexpr int16_t ReadLE16s(const uint8_t* p) { return static_cast<int16_t>(ReadLE16(p)); }
void AppendLE16(std::vector<uint8_t>& out, uint16_t v);
void AppendLE32(std::vector<uint8_t>& out, uint32_t v);

// ---- Payloads ---------------------------------------------------------------

// A problem with a payload, or nothing when it is well formed.
using FormatProblem = std::optional<std::string>;

// Unpacks a packed frame: a byte 255 opens a run (255, n, v: n cells of v),
// any other byte is one cell. The packed bytes must be at most 8480, unpack
// to exactly 8480 cells, never end inside a run and hold no cell above 3.
// On a problem the frame's contents are unspecified.
[[nodiscard]] FormatProblem UnpackDotFrame(std::span<const uint8_t> packed, TDotFrame& frame);
// Packs a frame so that UnpackDotFrame gives it back: runs of 4 or more equal
// cells (and every cell of value 255) as 255, n, v; others as single bytes.
[[nodiscard]] std::vector<uint8_t> PackDotFrame(const TDotFrame& frame);

// Sprite sets: exactly 444 bytes, three sprites with width and height 1..6.
[[nodiscard]] FormatProblem ValidateSpriteSet(std::span<const uint8_t> payload);
// Decodes a 444-byte sprite set (call ValidateSpriteSet first).
[[nodiscard]] TDotSpriteSet DecodeSpriteSet(std::span<const uint8_t, kSpriteSetBytes> payload);
[[nodiscard]] std::vector<uint8_t> EncodeSpriteSet(const TDotSpriteSet& set);

// Texture: at least 196608 bytes; the bytes beyond are ignored.
[[nodiscard]] FormatProblem ValidateTexturePayload(std::span<const uint8_t> payload);
// Stored payload (rows bottom first, bytes blue, green, red) to 65536
// texels, top row first: texel (r, c) bytes 0..2 = payload bytes at
// (255 - r) * 768 + 3c .. +2. Byte 3 of each texel is 0.
void TextureFromPayload(std::span<const uint8_t> payload, std::span<uint32_t, 65536> texels);
// The inverse: a top-row-first 256 x 256 image of words 0x00RRGGBB to the
// stored payload.
[[nodiscard]] std::vector<uint8_t> TexturePayloadFromImage(std::span<const uint32_t, 65536> image);

// V3D body: signed 16-bit V and F (0..32767), 3V vertex words, 3F face words
// naming vertices 1..V; the body is at least 4 + 6V + 6F bytes.
[[nodiscard]] FormatProblem ValidateV3DBody(std::span<const uint8_t> body);

// What a JPEG stream's header says, read through libjpeg's header read.
struct JpegHeaderInfo {
  bool Readable = false;  // the header could be read
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Components = 0;
  std::string ColorSpace;  // "grayscale", "YCbCr", "RGB", "CMYK", "YCCK", "unknown"
  bool Colour = false;     // can be decoded to 24-bit colour (grayscale included)
  std::string Problem;     // libjpeg's message when not readable
};
[[nodiscard]] JpegHeaderInfo ProbeJpegHeader(std::span<const uint8_t> stream);
// The header rules of a picture: readable, 640 wide, 1..kMaxPictureRows
// rows, decodable to colour; and, when maxRows > 0, at most maxRows rows.
[[nodiscard]] FormatProblem ValidateJpegHeader(const JpegHeaderInfo& info, int32_t maxRows = 0);

// Encodes a width x height image of words 0x00RRGGBB (top row first) as a
// baseline JPEG; grayscale when gray is set (the green byte is used).
[[nodiscard]] std::vector<uint8_t> EncodeJpeg(std::span<const uint32_t> pixels, int32_t width, int32_t height,
                                              int32_t quality = 90, bool gray = false);

// ---- Reading records from a byte source -----------------------------------

// Bytes read in order, with the loader's error codes: 0 on success, the
// operating system's error number, or 100 when the source ends first.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  [[nodiscard]] virtual int32_t Read(std::span<uint8_t> out) = 0;
  // Bytes left to read (for checking a length before allocating for it).
  [[nodiscard]] virtual int64_t Remaining() const = 0;
  [[nodiscard]] virtual int64_t Offset() const = 0;
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const uint8_t> bytes) : FBytes(bytes) {}
  [[nodiscard]] int32_t Read(std::span<uint8_t> out) override;
  [[nodiscard]] int64_t Remaining() const override { return static_cast<int64_t>(FBytes.size() - FPos); }
  [[nodiscard]] int64_t Offset() const override { return static_cast<int64_t>(FPos); }

 private:
  std::span<const uint8_t> FBytes;
  std::size_t FPos = 0;
};

// A failed read or a format break: the code (errno, 100 or 200) and what.
struct RecordError {
  int32_t Code = 0;
  std::string What;
};

struct BlobHeader {
  int32_t Tag = 0;
  int32_t Length = 0;
};
// Reads a blob header and checks the length: negative is a format break,
// more than the source holds is a read past the end (code 100).
[[nodiscard]] std::optional<RecordError> ReadBlobHeader(ByteSource& src, BlobHeader& header);
// Reads a blob payload of header.Length bytes (checked by ReadBlobHeader).
[[nodiscard]] std::optional<RecordError> ReadBlobPayload(ByteSource& src, const BlobHeader& header,
                                                         std::vector<uint8_t>& payload);
// How a dot record is laid out, as far as it could be read.
struct DotRecordLayout {
  int32_t FrameCount = 0;              // as stored
  std::vector<int32_t> PackedLengths;  // of each frame whose length was read
  bool Delimited = false;              // the record's end was reached
};

// The fewest bytes a well-formed frame takes: its length and 34 runs (8480
// cells, at most 255 a run).
inline constexpr int32_t kMinDotFrameRecordBytes = 4 + 3 * ((kDotFrameCells + 254) / 255);  // 106

// Reads a whole dot record into an animation. A frame count whose lengths
// the rest of the source cannot hold is a read past the end (code 100),
// found before anything is allocated; frames are added as they unpack, so
// the memory taken grows only with well-formed frames actually read. After a
// frame that breaks the format it reads on to the record's end; the first
// failure is returned.
[[nodiscard]] std::optional<RecordError> ReadDotRecord(ByteSource& src, TDotAnim& anim,
                                                       DotRecordLayout* layout = nullptr);

// ---- Walking an archive -----------------------------------------------------

// One record as found by WalkArchive.
struct RecordInfo {
  int32_t Step = 0;  // catalogue step 1..45
  RecordKind Kind = RecordKind::Jpeg;
  int32_t Slot = 0;
  int64_t Offset = 0;      // of the record's first byte
  int64_t TotalBytes = 0;  // bytes of the whole record as read
  int32_t Tag = 0;         // blob records
  int32_t Length = 0;      // blob payload length
  int32_t FrameCount = 0;  // dot records
  std::vector<int32_t> FrameLengths;  // dot records: packed length per frame
  std::optional<JpegHeaderInfo> Jpeg;  // jpeg records
  int32_t Code = 0;        // 0, or the loader's failure code for this record
  std::vector<std::string> Problems;  // what the loader would refuse
  // What the loader accepts but the show would miss: an animation with
  // fewer frames than its scenes draw ("3 frames; its scenes draw 256").
  std::vector<std::string> Notes;
};

struct ArchiveWalk {
  std::vector<RecordInfo> Records;  // as many as could be delimited
  int64_t FileBytes = 0;
  int64_t TrailingBytes = 0;  // after the V3D record (ignored by the loader)
  // True when the loader would accept the archive in both modes.
  [[nodiscard]] bool Ok() const;
};

// Steps through archive bytes record by record in catalogue order, without
// stopping at a problem unless the record cannot be delimited (then it is
// the last one listed). Checks everything the loader checks, in both modes
// (the low-memory buffer heights included), except full JPEG decoding.
[[nodiscard]] ArchiveWalk WalkArchive(std::span<const uint8_t> bytes);

// ---- Writing an archive -----------------------------------------------------

// Raw record writers (no checks), for tools and for tests that build
// malformed archives.
void AppendBlobRecord(std::vector<uint8_t>& out, std::span<const uint8_t> payload, int32_t tag = 0);
void AppendDotRecord(std::vector<uint8_t>& out, std::span<const std::vector<uint8_t>> packedFrames);

// Appends records in catalogue order; an Add of the wrong kind for the next
// step throws std::logic_error, so an archive it completes has the right
// layout.
class ArchiveWriter {
 public:
  // The tag written ahead of each blob: "TVK" and the record's step.
  static constexpr int32_t TagFor(int32_t step) { return 0x4B5654 | (step << 24); }

  void AddJpeg(std::span<const uint8_t> stream);
  void AddDot(const TDotAnim& anim);
  // payload: stored order (use TexturePayloadFromImage for an image).
  void AddTexture(std::span<const uint8_t> payload);
  void AddTextureImage(std::span<const uint32_t, 65536> image);
  void AddSpriteSet(const TDotSpriteSet& set);  // DotSpr or RedDotSpr, whichever is next
  void AddV3D(std::span<const uint8_t> body);

  [[nodiscard]] int32_t NextStep() const { return FNext + 1; }  // 46 when complete
  [[nodiscard]] const CatalogueEntry* NextEntry() const;
  [[nodiscard]] bool Complete() const { return FNext == kArchiveRecordCount; }
  [[nodiscard]] const std::vector<uint8_t>& Bytes() const { return FBytes; }

 private:
  void Expect(RecordKind kind);
  std::vector<uint8_t> FBytes;
  int32_t FNext = 0;
};

}  // namespace tavik
