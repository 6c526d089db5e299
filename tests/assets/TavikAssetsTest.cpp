// The loader against small synthetic archives: what lands in each slot in
// both modes, every failure with its message and code, and the low-memory
// background decodes.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include <gtest/gtest.h>

#include "tests/assets/AssetFixtures.h"
#include "tests/assets/RawJpeg.h"

namespace tavik {
namespace {

using testing::BuildArchive;
using testing::CountingProgress;
using testing::RecordOffset;
using testing::TempFile;

// A flat picture survives the JPEG round trip within a few levels.
bool NearColour(uint32_t got, uint32_t want, int tolerance = 4) {
  // Compares bytes 0, 1 and 2 of the word, which are blue, green and red, each on its own. With
  // the default tolerance 0x404044 passes against 0x404040 (a difference of 4) and 0x404045 does
  // not.
  for (int b = 0; b < 3; ++b) {
    const int g = static_cast<int>((got >> (8 * b)) & 0xFF);
    const int w = static_cast<int>((want >> (8 * b)) & 0xFF);
    if (std::abs(g - w) > tolerance) return false;
  }
  // The top byte gets no tolerance: a decoded word has to be 0x00RRGGBB. The top byte of `want` is
  // not looked at.
  return (got >> 24) == 0;
}

// One load with all it reported. It is created on the heap and handed round by unique_ptr, so
// `assets` keeps its address when Load returns; the decode tests go on to start background work on
// that same object.
struct Loaded {
  TavikAssets assets;
  CountingProgress progress;
  std::optional<LoadFailure> failure;
};

// Writes the bytes to a temporary file, loads it and returns the result whether or not the load
// failed, so a test has to look at `failure` before it trusts a slot. The TempFile object ends
// with this call, while the low-memory tests start decodes after it. `decodeThreads` goes to
// LoadAssets unchanged; the thread comparison below passes 1, 2 and 5.
std::unique_ptr<Loaded> Load(const std::vector<uint8_t>& bytes, bool lowMemory, int32_t decodeThreads = 0) {
  auto l = std::make_unique<Loaded>();
  TempFile file(bytes);
  l->assets.ClearPictureSlots();
  l->failure = l->assets.LoadAssets(file.Path(), lowMemory, l->progress, decodeThreads);
  return l;
}

TEST(LoadAssets, NormalModeFillsEverySlot) {
  std::vector<uint8_t> bytes = BuildArchive();
  bytes.insert(bytes.end(), {1, 2, 3, 4, 5});  // ignored after the V3D record
  auto l = Load(bytes, false);
  ASSERT_FALSE(l->failure) << l->failure->Message() << " / " << l->failure->Detail;
  EXPECT_EQ(l->progress.Steps, 41);
  for (int32_t k = 0; k < kPictureCount; ++k) {
    // Asked of every slot, the empty ones included: a normal load leaves no compressed stream
    // behind.
    EXPECT_EQ(l->assets.Compressed(k), nullptr) << k;
    const TRawPicture* p = l->assets.Picture(k);
    // A normal load is expected to leave slots 17 to 19 without a picture. They skip the rest of
    // the loop, where ASSERT_NE would end the test.
    if (k >= 17 && k <= 19) {
      EXPECT_EQ(p, nullptr);
      continue;
    }
    ASSERT_NE(p, nullptr) << k;
    EXPECT_EQ(p->Height, testing::kFixtureRows);
    EXPECT_TRUE(NearColour(p->Bits[0], testing::PictureColour(k))) << k << std::hex << " " << p->Bits[0];
    // Index 640 * 16 - 1 = 10239 is the last pixel of row 15, so together with Bits[0] the check
    // covers both ends of a sixteen-row block.
    EXPECT_TRUE(NearColour(p->Bits[640 * 16 - 1], testing::PictureColour(k))) << k;
  }
  for (int32_t d = 0; d < kDotAnimCount; ++d) {
    const TDotAnim& a = l->assets.DotAnim(d);
    // An ASSERT, since the loop below indexes the loaded animation and the fixture with the same
    // frame number, and a wrong count would pair frames that do not belong together.
    ASSERT_EQ(a.Count(), testing::FixtureFrameCount(d)) << d;
    for (int32_t f = 0; f < a.Count(); ++f) EXPECT_EQ(a.Frame(f)->Cells, testing::FixtureFrame(d, f).Cells);
  }
  EXPECT_EQ(l->assets.DotAnim(5).Count(), 0);  // the empty animation still stepped the gauge
  ASSERT_NE(l->assets.Texture(), nullptr);
  const auto img = testing::FixtureTextureImage();
  // Compared to the byte, 65536 * 4 = 262,144 of them, because the texture does not pass through
  // JPEG and so gets no tolerance.
  EXPECT_EQ(std::memcmp(l->assets.Texture(), img.data(), 65536 * 4), 0);
  EXPECT_EQ(l->assets.DotSprites().Sprite(2).Pixels[0], 0x10000u + 200);
  EXPECT_EQ(l->assets.RedDotSprites().Sprite(1).Width, 2);
  EXPECT_TRUE(std::ranges::equal(l->assets.ObjectData(), testing::FixtureV3D()));
  // The decode buffers belong to low-memory mode; a normal load leaves them empty.
  EXPECT_TRUE(l->assets.DecodeBuffer(1).empty());
}

TEST(LoadAssets, LowMemoryModeKeepsPicturesCompressedAndDecodesPictureZeroIntoBuffer1) {
  auto l = Load(BuildArchive(), true);
  ASSERT_FALSE(l->failure) << l->failure->Message() << " / " << l->failure->Detail;
  // The same 41 steps as in normal mode, although most of the work differs: the gauge counts alike
  // in both.
  EXPECT_EQ(l->progress.Steps, 41);
  TavikAssets& a = l->assets;
  ASSERT_FALSE(a.DecodeBuffer(1).empty());
  ASSERT_FALSE(a.DecodeBuffer(2).empty());
  ASSERT_NE(a.Picture(0), nullptr);
  // Compares pointers, not pixels. Picture 0 is a view of DecodeBuffer1 and has no storage of its
  // own, so a later decode into that buffer replaces what it shows.
  EXPECT_EQ(a.Picture(0)->Bits, a.DecodeBuffer(1).data());
  EXPECT_EQ(a.Picture(0)->Height, testing::kFixtureRows);
  EXPECT_TRUE(NearColour(a.DecodeBuffer(1)[0], testing::PictureColour(0)));
  EXPECT_NE(a.Compressed(0), nullptr);  // picture 0 keeps its stream
  for (const CatalogueEntry& e : kCatalogue) {
    // Slot 0 is left out because it has a stream and a picture at once, and so fits neither branch
    // below; it was checked above.
    if (e.Kind != RecordKind::Jpeg || e.Slot == 0) continue;
    const int32_t k = e.Slot;
    // In low-memory mode a slot holds one of the two, chosen by its catalogue entry: a picture
    // decoded while loading, or the compressed stream kept for a later request.
    if (e.LowMemory == LowMemoryUse::Decoded) {
      EXPECT_EQ(a.Compressed(k), nullptr) << k;
      EXPECT_NE(a.Picture(k), nullptr) << k;
    } else {
      EXPECT_NE(a.Compressed(k), nullptr) << k;
      EXPECT_EQ(a.Picture(k), nullptr) << k;
    }
  }
}

// Follows five requests through the two buffers. Odd requests decode into buffer 2 and even ones
// into buffer 1, where the load has already put picture 0, so the first request leaves picture 0
// alone and the second overwrites it.
TEST(LoadAssets, BackgroundDecodesAlternateBuffersAndLeavePictureZeroUntilTheSecond) {
  auto l = Load(BuildArchive(), true);
  ASSERT_FALSE(l->failure);
  TavikAssets& a = l->assets;
  // Mark the buffer past the pictures' rows: a decode must not touch it.
  a.DecodeBuffer(1)[640 * 400] = 0xABCDEF;
  // Pixel 640 * 400 is the first of row 400, far below the fixture's rows. Each buffer gets a
  // different mark, so a mark found in the wrong buffer would show as well.
  a.DecodeBuffer(2)[640 * 400] = 0xFEDCBA;

  a.StartJpegToRaw(1);  // request 1
  // The decode runs on a worker. The buffer number, the slot and the pixels are read after this
  // wait, when nothing is writing to them any more.
  a.WaitForDecodes();
  EXPECT_EQ(a.LastDecodeBuffer(), 2);
  ASSERT_NE(a.Picture(1), nullptr);
  EXPECT_EQ(a.Picture(1)->Bits, a.DecodeBuffer(2).data());
  EXPECT_EQ(a.Compressed(1), nullptr);  // the worker took the stream
  EXPECT_TRUE(NearColour(a.Picture(1)->Bits[0], testing::PictureColour(1)));
  EXPECT_TRUE(NearColour(a.Picture(0)->Bits[0], testing::PictureColour(0)));  // picture 0 intact

  a.StartJpegToRaw(2);  // request 2 overwrites picture 0's buffer
  a.WaitForDecodes();
  EXPECT_EQ(a.Picture(2)->Bits, a.DecodeBuffer(1).data());
  EXPECT_TRUE(NearColour(a.DecodeBuffer(1)[0], testing::PictureColour(2)));
  EXPECT_EQ(a.DecodeBuffer(1)[640 * 400], 0xABCDEFu);

  // Requests 3, 4 and 5 back to back: 5 shares request 3's buffer and must
  // wait for it, so both end as decoded, with 5 last in DecodeBuffer2.
  a.StartJpegToRaw(3);
  a.StartJpegToRaw(4);
  a.StartJpegToRaw(5);
  a.WaitForDecodes();
  // Slots 3 and 5 end up pointing at the same memory. Slot 3 still has its picture, but the pixels
  // behind it are now those of picture 5, as the colour check below confirms.
  EXPECT_EQ(a.Picture(3)->Bits, a.DecodeBuffer(2).data());
  EXPECT_EQ(a.Picture(4)->Bits, a.DecodeBuffer(1).data());
  EXPECT_EQ(a.Picture(5)->Bits, a.DecodeBuffer(2).data());
  EXPECT_TRUE(NearColour(a.DecodeBuffer(2)[640 * 15], testing::PictureColour(5)));
  EXPECT_EQ(a.DecodeBuffer(2)[640 * 400], 0xFEDCBAu);
}

// A background decode has no caller to return a failure to. What is checked is that the slot still
// gets a picture of the right height over the buffer, so a scene that draws it finds a valid
// pointer.
TEST(LoadAssets, AFailedBackgroundDecodeStillHandsItsBufferOver) {
  // Picture 1's header is sound (it is all a low-memory load reads of it),
  // its data is cut short.
  std::vector<uint32_t> noise(640 * 64);
  // A fixed seed gives the same noise on every run. The unsigned arithmetic wraps modulo 2^32,
  // which is well defined, and the shift by 8 leaves a 24-bit colour with a zero top byte. The
  // first word is (5 * 1664525 + 1013904223) >> 8 = 0x3CEDF1.
  uint32_t seed = 5;
  for (uint32_t& p : noise) p = (seed = seed * 1664525u + 1013904223u) >> 8;
  std::vector<uint8_t> cut = EncodeJpeg(noise, 640, 64, 90);
  // Noise compresses badly, so the scan data makes up nearly the whole stream and half the length
  // falls inside it, with the header intact in front.
  cut.resize(cut.size() / 2);
  std::vector<uint8_t> record;
  AppendBlobRecord(record, cut);
  // Record 34 holds picture 1, the one asked for below. The load has to succeed here, or there
  // would be no background decode to test.
  auto l = Load(BuildArchive({{34, record}}), true);
  ASSERT_FALSE(l->failure) << l->failure->Detail;
  // Index 640 * 63 + 5 is column 5 of row 63, the last of the 64. It is written before the request
  // is made, so the worker is not yet using the buffer.
  l->assets.DecodeBuffer(2)[640 * 63 + 5] = 0x00ABCDEF;  // a row the decode never reaches
  l->assets.StartJpegToRaw(1);
  l->assets.WaitForDecodes();
  const TRawPicture* p = l->assets.Picture(1);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Bits, l->assets.DecodeBuffer(2).data());
  EXPECT_EQ(p->Height, 64);  // as the header said; the undecoded rows keep what the buffer held
  EXPECT_EQ(p->Bits[640 * 63 + 5], 0x00ABCDEFu);
}

// The same call on the same slot in both modes: in normal mode it leaves the picture in place, in
// low-memory mode it empties the slot.
TEST(LoadAssets, ReleasePictureFreesOnlyLoadTimePicturesInLowMemoryMode) {
  auto normal = Load(BuildArchive(), false);
  ASSERT_FALSE(normal->failure);
  normal->assets.ReleasePicture(20);
  EXPECT_NE(normal->assets.Picture(20), nullptr);

  auto low = Load(BuildArchive(), true);
  ASSERT_FALSE(low->failure);
  low->assets.ReleasePicture(20);
  EXPECT_EQ(low->assets.Picture(20), nullptr);
  low->assets.ReleasePicture(20);  // a second release does nothing
  low->assets.ReleasePicture(0);   // a decode buffer is never freed
  EXPECT_NE(low->assets.Picture(0), nullptr);
}

// A complete record around any payload, with the length that belongs to it. The faults built with
// it lie in the payload, so the load gets past the read and fails on the contents.
std::vector<uint8_t> Blob(std::vector<uint8_t> payload, int32_t tag = 0) {
  std::vector<uint8_t> out;
  AppendBlobRecord(out, payload, tag);
  return out;
}

// The two little-endian words that open a blob record, tag 0 and a length, with no payload after
// them. The length can therefore be one that no payload could have: -1 is stored as FF FF FF FF.
std::vector<uint8_t> BlobWithLength(int32_t length) {
  std::vector<uint8_t> out;
  AppendLE32(out, 0);
  AppendLE32(out, static_cast<uint32_t>(length));
  return out;
}

// Takes the frames already packed, as raw bytes, so a test can hand over one that PackDotFrame
// would not produce, such as one a cell short.
std::vector<uint8_t> DotWithFrames(const std::vector<std::vector<uint8_t>>& frames) {
  std::vector<uint8_t> out;
  AppendDotRecord(out, frames);
  return out;
}

// Keeps every record before `step` whole and `into` bytes of that one. A blob record opens with
// eight bytes of tag and length, so Cut(1, 6) ends in the middle of the length, and Cut(1, 20)
// leaves the header and 12 bytes of payload.
std::vector<uint8_t> Cut(int32_t step, int32_t into) {
  std::vector<uint8_t> bytes = BuildArchive();
  bytes.resize(static_cast<std::size_t>(RecordOffset(step) + into));
  return bytes;
}

std::vector<uint8_t> ProgressiveJpeg() {
  std::vector<uint8_t> rgb(640 * 32 * 3);
  // A row is 640 * 3 = 1920 bytes, so i / 1920 is the row number and shifts the pattern from row
  // to row. The cast keeps the low byte: byte 1920, the first of row 1, is 13440 + 1 = 13441,
  // stored as 129.
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 7 + i / 1920);
  return testing::RawJpeg(640, 32, rgb, {.Progressive = true});
}

// A stream whose header is sound and whose scan data stops halfway: only
// decoding finds the fault. Noise, so the cut falls well inside the scan.
std::vector<uint8_t> DamagedJpeg() {
  std::vector<uint32_t> px(640 * 64);
  uint32_t seed = 1;
  for (uint32_t& p : px) p = (seed = seed * 1664525u + 1013904223u) >> 8;
  std::vector<uint8_t> jpeg = EncodeJpeg(px, 640, 64, 90);
  jpeg.resize(jpeg.size() / 2);
  return jpeg;
}

// Each case spoils one thing in an otherwise good archive. Code 100 means the file ended before
// the bytes a record promised, code 200 that the bytes were there but broke the format. The jpeg
// messages do not carry the code in their text, the other kinds do, so both the text and the code
// are compared.
TEST(LoadAssets, EveryFailureHasItsMessageAndCode) {
  // A well-formed frame, placed in front of the one with the bad cell, so that case fails on the
  // second frame of its record.
  const std::vector<uint8_t> fullFrame = PackDotFrame(TDotFrame{});
  // The packed size of the first frame in record 3. Four bytes of frame count, four of packed
  // length and this many of data lead up to the second frame's length, and two more bytes end the
  // file halfway through it.
  const auto firstFrameBytes = static_cast<int32_t>(PackDotFrame(testing::FixtureFrame(1, 0)).size());
  std::vector<uint8_t> tallJpeg;  // 900 rows: fits DecodeBuffer2, not DecodeBuffer1
  {
    std::vector<uint32_t> px(640 * 900, 0x404040);
    tallJpeg = EncodeJpeg(px, 640, 900, 50);
  }
  const std::vector<uint8_t> damagedJpeg = DamagedJpeg();

  // A progressive stream whose last scan is sent twice: the second time it
  // refines coefficients already complete, which libjpeg flags.
  std::vector<uint8_t> repeatedScan = ProgressiveJpeg();
  {
    // Finds where the last scan starts by its marker, FF DA. Inside entropy-coded data JPEG
    // follows an FF byte with 00 or a restart marker, so the pair does not turn up within a scan.
    std::size_t lastSos = 0;
    for (std::size_t i = 0; i + 1 < repeatedScan.size(); ++i)
      if (repeatedScan[i] == 0xFF && repeatedScan[i + 1] == 0xDA) lastSos = i;
    // Runs from the last scan's marker up to, but not including, the two-byte end-of-image marker.
    // It is a copy because a vector may not insert a range of its own elements into itself; the
    // insertion then goes in front of the end marker, where a decoder still reads it.
    const std::vector<uint8_t> scan(repeatedScan.begin() + static_cast<std::ptrdiff_t>(lastSos), repeatedScan.end() - 2);
    repeatedScan.insert(repeatedScan.end() - 2, scan.begin(), scan.end());
  }

  struct Case {
    const char* name;
    std::vector<uint8_t> archive;
    bool lowMemory;
    const char* message;
    int32_t code;
  };
  // The number in front of a replacement record is its step in the archive, counted from 1. Sizes
  // are chosen so that one rule fails at a time: the frame that ends inside a run has 8478 + 2 =
  // 8480 bytes, which stays within the packed limit, so its length alone does not get it refused.
  const std::vector<Case> cases = {
      // Reads cut short: the header and the payload of each record kind.
      {"jpeg cut in its header", Cut(1, 6), false, "Resource (jpeg) load error", 100},
      {"jpeg cut in its payload", Cut(1, 20), false, "Resource (jpeg) load error", 100},
      {"dot cut in its frame count", Cut(3, 2), false, "Resource (dot) load error: 100", 100},
      {"dot cut in its second frame length", Cut(3, 4 + 4 + firstFrameBytes + 2), false,
       "Resource (dot) load error: 100", 100},
      {"dot cut in a frame", Cut(3, 18), false, "Resource (dot) load error: 100", 100},
      {"texture cut in its header", Cut(31, 7), false, "Resource (texture) load error: 100", 100},
      {"texture cut in its payload", Cut(31, 5000), false, "Resource (texture) load error: 100", 100},
      {"DotSpr cut in its header", Cut(33, 3), false, "Resource (DotSpr) load error: 100", 100},
      {"DotSpr cut in its payload", Cut(33, 300), false, "Resource (DotSpr) load error: 100", 100},
      {"RedDotSpr cut in its header", Cut(36, 4), false, "Resource (RedDotSpr) load error: 100", 100},
      {"RedDotSpr cut in its payload", Cut(36, 9), false, "Resource (RedDotSpr) load error: 100", 100},
      {"V3D cut in its header", Cut(45, 5), false, "Resource (V3D) load error: 100", 100},
      {"V3D cut in its payload", Cut(45, 10), false, "Resource (V3D) load error: 100", 100},
      {"empty file", {}, false, "Resource (jpeg) load error", 100},
      // Lengths the rest of the file cannot hold: refused before allocating.
      {"huge jpeg length", BuildArchive({{1, BlobWithLength(0x7FFFFFFF)}}), false, "Resource (jpeg) load error", 100},
      {"huge V3D length", BuildArchive({{45, BlobWithLength(0x7FFFFFF0)}}), false, "Resource (V3D) load error: 100",
       100},
      {"huge frame count", BuildArchive({{3, [] { std::vector<uint8_t> b; AppendLE32(b, 0x7FFFFFFF); return b; }()}}),
       false, "Resource (dot) load error: 100", 100},
      {"huge packed length",
       BuildArchive({{3, [] { std::vector<uint8_t> b; AppendLE32(b, 1); AppendLE32(b, 0x7FFFFFFF); return b; }()}}),
       false, "Resource (dot) load error: 100", 100},
      // Format breaks: code 200.
      {"negative jpeg length", BuildArchive({{1, BlobWithLength(-1)}}), false, "Resource (jpeg) load error", 200},
      {"negative texture length", BuildArchive({{31, BlobWithLength(-5)}}), false,
       "Resource (texture) load error: 200", 200},
      {"negative frame count", BuildArchive({{3, [] { std::vector<uint8_t> b; AppendLE32(b, 0xFFFFFFFF); return b; }()}}),
       false, "Resource (dot) load error: 200", 200},
      {"negative packed length",
       BuildArchive({{3, [] { std::vector<uint8_t> b; AppendLE32(b, 1); AppendLE32(b, 0xFFFFFFFE); return b; }()}}),
       false, "Resource (dot) load error: 200", 200},
      {"frame count met only by empty frames",
       BuildArchive({{4, DotWithFrames(std::vector<std::vector<uint8_t>>(50000))}}), false,
       "Resource (dot) load error: 200", 200},
      {"packed frame over 8480 bytes", BuildArchive({{4, DotWithFrames({std::vector<uint8_t>(8481, 0)})}}), false,
       "Resource (dot) load error: 200", 200},
      {"frame short of 8480 cells", BuildArchive({{4, DotWithFrames({std::vector<uint8_t>(8479, 0)})}}), false,
       "Resource (dot) load error: 200", 200},
      {"frame ending inside a run",
       BuildArchive({{4, DotWithFrames({[&] { auto p = std::vector<uint8_t>(8478, 0); p.insert(p.end(), {255, 1}); return p; }()})}}),
       false, "Resource (dot) load error: 200", 200},
      {"cell value 4", BuildArchive({{18, DotWithFrames({fullFrame, [] { auto p = std::vector<uint8_t>(8480, 0); p[9] = 4; return p; }()})}}),
       false, "Resource (dot) load error: 200", 200},
      {"sprite set of 443 bytes", BuildArchive({{33, Blob(std::vector<uint8_t>(443, 1))}}), false,
       "Resource (DotSpr) load error: 200", 200},
      {"sprite set of 445 bytes", BuildArchive({{36, Blob(std::vector<uint8_t>(445, 1))}}), false,
       "Resource (RedDotSpr) load error: 200", 200},
      {"sprite 7 pixels wide",
       BuildArchive({{33, Blob([] { auto s = EncodeSpriteSet(testing::FixtureSprites(0)); s[148] = 7; return s; }())}}),
       false, "Resource (DotSpr) load error: 200", 200},
      {"sprite 0 rows high",
       BuildArchive({{36, Blob([] { auto s = EncodeSpriteSet(testing::FixtureSprites(0)); s[298] = 0; return s; }())}}),
       false, "Resource (RedDotSpr) load error: 200", 200},
      {"short texture", BuildArchive({{31, Blob(std::vector<uint8_t>(kTexturePayloadBytes - 1))}}), false,
       "Resource (texture) load error: 200", 200},
      {"V3D shorter than its counts", BuildArchive({{45, Blob([] { auto b = testing::FixtureV3D(); b.pop_back(); return b; }())}}),
       false, "Resource (V3D) load error: 200", 200},
      {"V3D face naming vertex 5 of 4",
       BuildArchive({{45, Blob([] { auto b = testing::FixtureV3D(); b[b.size() - 2] = 5; return b; }())}}), false,
       "Resource (V3D) load error: 200", 200},
      {"jpeg that is not a jpeg", BuildArchive({{24, Blob(std::vector<uint8_t>(64, 0x33))}}), false,
       "Resource (jpeg) load error", 200},
      {"jpeg 320 wide", BuildArchive({{25, Blob(testing::FlatJpeg(0, 16, 320))}}), false, "Resource (jpeg) load error",
       200},
      {"jpeg damaged after its header", BuildArchive({{26, Blob(damagedJpeg)}}), false, "Resource (jpeg) load error",
       200},
      {"progressive jpeg repeating a scan", BuildArchive({{27, Blob(repeatedScan)}}), false,
       "Resource (jpeg) load error", 200},
      {"kept picture too tall for DecodeBuffer1 (request 2)", BuildArchive({{35, Blob(tallJpeg)}}), true,
       "Resource (jpeg) load error", 200},
      {"kept picture 0 too tall for DecodeBuffer1", BuildArchive({{32, Blob(tallJpeg)}}), true,
       "Resource (jpeg) load error", 200},
  };
  for (const Case& c : cases) {
    auto l = Load(c.archive, c.lowMemory);
    // Stops the whole test if a bad archive loads, because the lines below dereference the
    // failure. Detail is printed to help find a mismatch but is not compared.
    ASSERT_TRUE(l->failure) << c.name;
    EXPECT_EQ(l->failure->Message(), c.message) << c.name << " (" << l->failure->Detail << ")";
    EXPECT_EQ(l->failure->Code, c.code) << c.name << " (" << l->failure->Detail << ")";
  }
}

// Everything a load leaves behind, slot by slot, as plain bytes.
std::vector<std::string> Outcome(const Loaded& l) {
  // Entries come in a fixed order with the failure first, so two outcomes can be compared as
  // vectors and entry 0 can be searched for the step that failed.
  std::vector<std::string> out;
  auto words = [](const uint32_t* w, std::size_t n) {
    // The length is passed explicitly, since pixel words contain zero bytes that would end a C
    // string. A missing picture becomes the text "null", so it differs from one that is black.
    return w == nullptr ? std::string("null") : std::string(reinterpret_cast<const char*>(w), n * 4);
  };
  // Detail is part of the entry, so runs with different thread counts have to agree on the step
  // they name as well as on the message and code.
  out.push_back(l.failure ? l.failure->Message() + " / " + std::to_string(l.failure->Code) + " / " + l.failure->Detail
                          : "loaded");
  out.push_back("steps " + std::to_string(l.progress.Steps));
  for (int32_t k = 0; k < kPictureCount; ++k) {
    const TRawPicture* p = l.assets.Picture(k);
    out.push_back(p ? words(p->Bits, 640 * static_cast<std::size_t>(p->Height)) : "null");
  }
  for (int32_t d = 0; d < kDotAnimCount; ++d) {
    std::string cells;
    for (int32_t f = 0; f < l.assets.DotAnim(d).Count(); ++f) {
      const auto& c = l.assets.DotAnim(d).Frame(f)->Cells;
      cells.append(c.begin(), c.end());
    }
    out.push_back(cells);
  }
  out.push_back(words(l.assets.Texture(), 65536));
  for (const TDotSpriteSet* set : {&l.assets.DotSprites(), &l.assets.RedDotSprites()}) {
    out.emplace_back(reinterpret_cast<const char*>(set->Sprites.data()), sizeof set->Sprites);
  }
  out.emplace_back(l.assets.ObjectData().begin(), l.assets.ObjectData().end());
  return out;
}

// Pictures can finish decoding in any order on several threads, while a failure has to be the
// first in archive order. The one-thread load sets the expected result, and every slot has to
// match it, after a failure too.
TEST(LoadAssets, DecodingOnManyThreadsLeavesWhatOneThreadLeaves) {
  const std::vector<uint8_t> damaged = DamagedJpeg();
  auto cutAt = [](std::vector<uint8_t> bytes, int32_t step) {
    bytes.resize(static_cast<std::size_t>(RecordOffset(step) + 3));
    return bytes;
  };
  const std::vector<uint8_t> good = BuildArchive();
  // A picture whose stream fails only when decoded, with bad records read
  // after it: the picture is the failure, and nothing after it is stored.
  const std::vector<uint8_t> damagedThenCut = cutAt(BuildArchive({{26, Blob(damaged)}}), 31);
  const std::vector<uint8_t> damagedThenBadDots =
      BuildArchive({{6, Blob(damaged)}, {18, DotWithFrames({std::vector<uint8_t>(8479, 0)})}});
  // A bad record read before a damaged picture is reported first.
  const std::vector<uint8_t> badDotsThenDamaged =
      BuildArchive({{19, DotWithFrames({std::vector<uint8_t>(8479, 0)})}, {24, Blob(damaged)}});
  const struct {
    const char* name;
    // A reference, so the named archives are not copied. The last row binds it to a temporary,
    // which the braced initialisation keeps alive as long as `cases` itself.
    const std::vector<uint8_t>& archive;
    // Text to look for in the first entry of the outcome; null stands for an archive that has to
    // load.
    const char* failedAt;
  } cases[] = {
      {"good archive", good, nullptr},
      {"damaged picture, then a cut", damagedThenCut, "step 26:"},
      {"damaged picture, then a bad dot record", damagedThenBadDots, "step 6:"},
      {"bad dot record, then a damaged picture", badDotsThenDamaged, "step 19:"},
      {"cut in the last record", cutAt(good, 45), "step 45:"},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> one = Outcome(*Load(c.archive, false, 1));
    EXPECT_NE(one[0].find(c.failedAt ? c.failedAt : "loaded"), std::string::npos) << c.name << ": " << one[0];
    for (int32_t threads : {2, 5}) EXPECT_EQ(Outcome(*Load(c.archive, false, threads)), one) << c.name << ", " << threads;
  }
}

TEST(LoadAssets, TallPicturesFitWhereTheirBufferAllows) {
  std::vector<uint32_t> px(640 * 900, 0x404040);
  const auto tall = EncodeJpeg(px, 640, 900, 50);
  // Request 1 (odd) goes to DecodeBuffer2, so 900 rows are fine there; in
  // normal mode any height is.
  EXPECT_FALSE(Load(BuildArchive({{34, Blob(tall)}}), true)->failure);
  // The same record that the failure table sees refused in low-memory mode; here the picture gets
  // storage of its own size.
  EXPECT_FALSE(Load(BuildArchive({{35, Blob(tall)}}), false)->failure);
  // A grayscale stream decodes as grey colour.
  auto gray = Load(BuildArchive({{24, Blob(testing::FlatJpeg(0x00808080, 16, 640, true))}}), false);
  ASSERT_FALSE(gray->failure);
  EXPECT_TRUE(NearColour(gray->assets.Picture(20)->Bits[5], 0x808080));
}

// Calls LoadAssets directly because Load writes a file first. The failure comes before any record
// is read, so it has no record kind and the gauge has not moved. The message gives the file's name
// without its folder.
TEST(LoadAssets, AMissingArchiveIsAnOpenError) {
  TavikAssets a;
  CountingProgress progress;
  const auto failure =
      a.LoadAssets(std::filesystem::temp_directory_path() / "no-such-dir-tavik" / "Tavik.res", false, progress);
  ASSERT_TRUE(failure);
  EXPECT_FALSE(failure->Kind);
  EXPECT_EQ(failure->Code, 2);
  EXPECT_EQ(failure->Message(), "Resource file (Tavik.res) open error: 2");
  EXPECT_EQ(progress.Steps, 0);
}

TEST(ConvertRow, APixelBecomesItsWord) {
  std::vector<uint8_t> row(640 * 3, 0);
  row[0] = 0x12;  // red
  row[1] = 0x34;  // green
  row[2] = 0x56;  // blue
  // Byte 639 * 3 + 2 = 1919 is the last of the row, the blue of its last pixel, so a conversion
  // that stops early would miss it.
  row[639 * 3 + 2] = 0xFF;
  // Three rows with the middle one converted: the filler on either side shows a write that runs
  // over the row's start or end.
  std::vector<uint32_t> picture(640 * 3, 0xDEADBEEF);
  ConvertRow(1, picture.data(), row.data());
  EXPECT_EQ(picture[640], 0x00123456u);
  EXPECT_EQ(picture[640 + 639], 0x000000FFu);
  EXPECT_EQ(picture[639], 0xDEADBEEFu);       // row 0 untouched
  EXPECT_EQ(picture[2 * 640], 0xDEADBEEFu);   // row 2 untouched
}

TEST(DecodeJpegToWords, FillsOnlyThePicturesRows) {
  // A 480-row picture fills the first 1,228,800 bytes of a buffer; the rest
  // keeps what it held.
  std::vector<uint32_t> buffer(640 * 850, 0x77777777);
  int32_t rows = 0;
  ASSERT_FALSE(DecodeJpegToWords(testing::FlatJpeg(0x102030, 480), buffer.data(), 850, rows));
  EXPECT_EQ(rows, 480);
  EXPECT_TRUE(NearColour(buffer[640 * 480 - 1], 0x102030));
  EXPECT_EQ(buffer[640 * 480], 0x77777777u);
  // The third argument is how many rows the buffer has. With 479 for a picture of 480 the call has
  // to report a failure, since the last row would land past the limit it was given.
  EXPECT_TRUE(DecodeJpegToWords(testing::FlatJpeg(0x102030, 480), buffer.data(), 479, rows));
}

// Decodes each stream twice, by the fast path and by the row-by-row reference, and wants the same
// words from both. There is no tolerance, since both start from the same stream.
TEST(DecodeJpegToWords, FastPathMatchesTheReferenceRowConversion) {
  std::vector<uint32_t> noise(640 * 37);
  uint32_t seed = 9;
  for (uint32_t& p : noise) p = (seed = seed * 1664525u + 1013904223u) >> 8;
  const std::vector<std::vector<uint8_t>> streams = {
      EncodeJpeg(noise, 640, 37, 90),        // odd height: the last batch is short
      EncodeJpeg(noise, 640, 37, 75, true),  // grayscale
      testing::FlatJpeg(0x123456, 16),
      ProgressiveJpeg(),  // block smoothing applies to progressive streams
  };
  for (std::size_t i = 0; i < streams.size(); ++i) {
    // Room for 40 rows, more than any stream here has, with the same filler in both. Comparing the
    // whole buffers therefore also catches a write past the last row by one of the paths.
    std::vector<uint32_t> fast(640 * 40, 0xCCCCCCCC), ref(640 * 40, 0xCCCCCCCC);
    int32_t fastRows = 0, refRows = 0;
    ASSERT_FALSE(DecodeJpegToWords(streams[i], fast.data(), 40, fastRows, JpegPath::Fast)) << i;
    ASSERT_FALSE(DecodeJpegToWords(streams[i], ref.data(), 40, refRows, JpegPath::Reference)) << i;
    EXPECT_EQ(fastRows, refRows);
    EXPECT_EQ(fast, ref) << i;
    // The filler has CC in its top byte, so a zero there shows that the pixel was written.
    EXPECT_EQ(fast[0] >> 24, 0u);
  }
}

}  // namespace
}  // namespace tavik
