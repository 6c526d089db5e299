// The archive format without the loader: frame packing, payload rules,
// the JPEG header probe, the record walker and the writer.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <array>
#include <random>
#include <span>

#include <gtest/gtest.h>

#include "tests/assets/AssetFixtures.h"
#include "tests/assets/RawJpeg.h"

namespace tavik {
namespace {

using testing::BuildArchive;
using testing::DefaultRecord;

// Packed bytes: `prefix`, then runs of `fill` up to `cells` cells in all.
std::vector<uint8_t> PackedWith(std::vector<uint8_t> prefix, int32_t prefixCells, int32_t cells = kDotFrameCells,
                                uint8_t fill = 3) {
  // The prefixCells argument is the caller's claim of how many cells the prefix decodes to, not
  // its byte count, and nothing checks it. Tests use a false claim on purpose: -1 with an empty
  // prefix makes left 8481, one cell too many.
  int32_t left = cells - prefixCells;
  while (left > 0) {
    // A run's count is a single byte, so longer fills are split. With 5 cells already claimed, the
    // remaining 8475 become 33 runs of 255 and a last run of 60.
    const int32_t n = std::min(left, 255);
    prefix.insert(prefix.end(), {255, static_cast<uint8_t>(n), fill});
    left -= n;
  }
  return prefix;
}

TEST(UnpackDotFrame, TheDocumentedExamples) {
  TDotFrame frame;
  // The eight prefix bytes decode to 0 + 3 + 1 + 1 = 5 cells, hence the 5. A false result means no
  // problem was reported.
  ASSERT_FALSE(UnpackDotFrame(PackedWith({255, 0, 2, 255, 3, 2, 0, 1}, 5), frame));
  // 255,0,2 writes nothing; 255,3,2 three cells of sprite 2; 0,1 an empty
  // cell and a cell of sprite 1; the fill runs follow.
  EXPECT_EQ(frame.Cells[0], 2);
  EXPECT_EQ(frame.Cells[1], 2);
  EXPECT_EQ(frame.Cells[2], 2);
  EXPECT_EQ(frame.Cells[3], 0);
  EXPECT_EQ(frame.Cells[4], 1);
  EXPECT_EQ(frame.Cells[5], 3);
  // Checking the last cell as well shows that the runs were unpacked up to the very end of the
  // frame.
  EXPECT_EQ(frame.Cells[kDotFrameCells - 1], 3);
}

TEST(UnpackDotFrame, RefusesEveryFormatBreak) {
  struct Case {
    const char* name;
    std::vector<uint8_t> packed;
    const char* mentions;
  };
  // Where a case adds its own cells, the claimed count keeps the total at 8480, so that only the
  // intended rule is broken. The exceptions miscount deliberately: {1} claimed as 0 cells gives 1
  // + 8480.
  const std::vector<Case> cases = {
      {"one cell short", PackedWith({}, 0, kDotFrameCells - 1), "8479 cells"},
      {"one cell over by a single", PackedWith({1}, 0), "more than 8480"},
      {"one cell over by a run", PackedWith({}, -1), "more than 8480"},
      {"longer than 8480 bytes", std::vector<uint8_t>(8481, 0), "at most 8480"},
      {"ends after the run byte", [] { auto p = PackedWith({}, 1); p.push_back(255); return p; }(), "inside a run"},
      {"ends after the count", [] { auto p = PackedWith({}, 1); p.insert(p.end(), {255, 1}); return p; }(),
       "inside a run"},
      {"single cell above 3", PackedWith({4}, 1), "above 3"},
      {"run of a value above 3", PackedWith({255, 1, 7}, 1), "above 3"},
      {"run writing 255", PackedWith({255, 2, 255}, 2), "above 3"},
      {"empty", {}, "0 cells"},
  };
  for (const Case& c : cases) {
    TDotFrame frame;
    // The result holds a message when the data is refused. Matching part of that text shows that
    // the intended check fired and not another: 8481 zero bytes would also be too many cells, but
    // must be reported as too long.
    const FormatProblem problem = UnpackDotFrame(c.packed, frame);
    ASSERT_TRUE(problem) << c.name;
    EXPECT_NE(problem->find(c.mentions), std::string::npos) << c.name << ": " << *problem;
  }
}

// The generator has a fixed seed, so each run of the test packs the same 50 frames and a failing
// trial number can be reproduced.
TEST(PackDotFrame, RoundTripsAndUsesRunsWhereTheyPay) {
  std::mt19937 rng(7);
  for (int trial = 0; trial < 50; ++trial) {
    TDotFrame frame;
    // Runs of random lengths (1..300), so short runs, long runs and runs
    // longer than 255 all occur.
    std::size_t i = 0;
    while (i < frame.Cells.size()) {
      // Odd trials draw lengths of 1 to 300 and even trials 1 to 5. The minimum cuts the last
      // stretch at the end of the frame. Neighbours may draw the same value and merge into a
      // longer run.
      const std::size_t n = std::min<std::size_t>(1 + rng() % (trial % 2 ? 300 : 5), frame.Cells.size() - i);
      std::fill_n(frame.Cells.begin() + static_cast<std::ptrdiff_t>(i), n, static_cast<uint8_t>(rng() % 4));
      i += n;
    }
    const std::vector<uint8_t> packed = PackDotFrame(frame);
    // UnpackDotFrame refuses more than 8480 bytes, so packing may never cost more than one byte a
    // cell, even for a frame with no useful runs.
    ASSERT_LE(packed.size(), static_cast<std::size_t>(kDotFrameCells));
    TDotFrame back;
    ASSERT_FALSE(UnpackDotFrame(packed, back)) << trial;
    EXPECT_EQ(back.Cells, frame.Cells) << trial;
  }
  // An empty frame: 33 full runs of 255 and one of 65.
  EXPECT_EQ(PackDotFrame(TDotFrame{}).size(), 34u * 3u);
  // Three equal cells are cheaper as singles.
  TDotFrame three;
  // The rest of the frame gets a different value, so the stretch of 2s is exactly three cells
  // long.
  three.Cells.fill(1);
  three.Cells[0] = three.Cells[1] = three.Cells[2] = 2;
  // Three singles and one run both take three bytes, so this pins the choice at the tie: 2, 2, 2,
  // and then the 255 that opens the run of 1s.
  const auto p = PackDotFrame(three);
  EXPECT_EQ((std::vector<uint8_t>(p.begin(), p.begin() + 4)), (std::vector<uint8_t>{2, 2, 2, 255}));
}

TEST(Texture, StoredRowsAreFlippedAndBytesKeepTheirOrder) {
  std::vector<uint8_t> payload(kTexturePayloadBytes + 10, 0);  // extra bytes are ignored
  payload[0] = 0x11;  // first stored row = texture row 255
  payload[1] = 0x22;
  payload[2] = 0x33;
  payload[kTexturePayloadBytes - 3] = 0x44;  // last stored row's last texel = texel (0, 255)
  payload[kTexturePayloadBytes - 1] = 0x66;
  // Filling with ones first exposes a texel that is never written or a top byte that is not
  // cleared.
  std::vector<uint32_t> texels(65536, 0xFFFFFFFF);
  TextureFromPayload(payload, std::span<uint32_t, 65536>(texels.data(), 65536));
  // The first stored byte lands in the lowest eight bits: 0x11, 0x22, 0x33 read back as
  // 0x00332211. Index 255 * 256 is the start of the bottom row, where the first stored row
  // belongs.
  EXPECT_EQ(texels[255 * 256 + 0], 0x00332211u);
  EXPECT_EQ(texels[0 * 256 + 255], 0x00660044u);
  EXPECT_EQ(texels[0], 0u);

  // The fixture image puts the row in one channel and the column in another, so a missed flip or
  // swapped bytes in only one direction would break the round trip.
  const auto img = testing::FixtureTextureImage();
  const auto stored = TexturePayloadFromImage(std::span<const uint32_t, 65536>(img.data(), 65536));
  ASSERT_EQ(stored.size(), static_cast<std::size_t>(kTexturePayloadBytes));
  TextureFromPayload(stored, std::span<uint32_t, 65536>(texels.data(), 65536));
  EXPECT_EQ(texels, img);

  // For the validators a true result means refused: one byte short fails, the exact size passes.
  EXPECT_TRUE(ValidateTexturePayload(std::vector<uint8_t>(kTexturePayloadBytes - 1)));
  EXPECT_FALSE(ValidateTexturePayload(std::vector<uint8_t>(kTexturePayloadBytes)));
}

TEST(SpriteSet, SizeAndSidesAreChecked) {
  const auto good = EncodeSpriteSet(testing::FixtureSprites(0));
  // Each sprite takes 148 bytes, two 16-bit sides and 36 pixels of 32 bits, and three of them make
  // 444.
  ASSERT_EQ(good.size(), 444u);
  EXPECT_FALSE(ValidateSpriteSet(good));
  const TDotSpriteSet back = DecodeSpriteSet(std::span<const uint8_t, 444>(good.data(), 444));
  EXPECT_EQ(back.Sprite(3).Width, 4);
  EXPECT_EQ(back.Sprite(3).Height, 6);
  // The fixture's pixel value is base + s * 100 + i, so sprite 2's pixel 1 is 0 + 200 + 1.
  EXPECT_EQ(back.Sprite(2).Pixels[1], 201u);

  // Unlike the texture, a sprite set must match its size exactly: 443 and 445 bytes are both
  // refused.
  EXPECT_TRUE(ValidateSpriteSet(std::vector<uint8_t>(good.begin(), good.end() - 1)));
  auto longer = good;
  longer.push_back(0);
  EXPECT_TRUE(ValidateSpriteSet(longer));
  // Width and height of each sprite, just outside 1..6.
  for (std::size_t field : {0u, 2u, 148u, 150u, 296u, 298u}) {
    for (uint8_t bad : {0, 7}) {
      auto broken = good;
      // Only the low byte of the little-endian side is overwritten. The high byte is already zero
      // because the fixture's sides are at most 6, so the field becomes exactly 0 or 7.
      broken[field] = bad;
      EXPECT_TRUE(ValidateSpriteSet(broken)) << field << " = " << int(bad);
    }
  }
}

std::vector<uint8_t> Body(std::initializer_list<int16_t> words) {
  // Negative words keep their two's complement bits through the cast, so -1 is stored as 0xFFFF
  // and must be read back as signed to be refused.
  std::vector<uint8_t> b;
  for (int16_t w : words) AppendLE16(b, static_cast<uint16_t>(w));
  return b;
}

TEST(V3DBody, CountsAndFacesAreChecked) {
  EXPECT_FALSE(ValidateV3DBody(testing::FixtureV3D()));
  // A body with no vertices and no faces is well formed; only the two counts are required.
  EXPECT_FALSE(ValidateV3DBody(Body({0, 0})));
  auto extra = testing::FixtureV3D();
  extra.insert(extra.end(), 8, 0);  // texture coordinates or anything else
  EXPECT_FALSE(ValidateV3DBody(extra));

  // The words are V, F, then three coordinates a vertex and three vertex numbers a face, counted
  // from 1. So V = 2 needs six coordinates and the cut case gives five, while with V = 1 the
  // numbers 0, 2 and -1 are all out of range.
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> broken = {
      {"no counts", Body({1})},
      {"negative V", Body({-1, 0})},
      {"negative F", Body({0, -2})},
      {"vertices cut short", Body({2, 0, 1, 2, 3, 4, 5})},
      {"faces cut short", Body({1, 1, 0, 0, 0, 1, 1})},
      {"vertex 0", Body({1, 1, 0, 0, 0, 1, 0, 1})},
      {"vertex above V", Body({1, 1, 0, 0, 0, 1, 1, 2})},
      {"negative vertex", Body({1, 1, 0, 0, 0, 1, -1, 1})},
  };
  for (const auto& [name, body] : broken) EXPECT_TRUE(ValidateV3DBody(body)) << name;
}

std::vector<uint8_t> CmykJpeg() {
  // The width is the permitted 640 and the height is small, so the colour space is the only thing
  // left for the header rules to object to.
  return testing::RawJpeg(640, 8, std::vector<uint8_t>(640 * 4 * 8, 128), {.In = JCS_CMYK, .Components = 4});
}

TEST(JpegHeader, ProbeAndRules) {
  const JpegHeaderInfo colour = ProbeJpegHeader(testing::FlatJpeg(0x123456, 900));
  ASSERT_TRUE(colour.Readable);
  EXPECT_EQ(colour.Width, 640);
  EXPECT_EQ(colour.Height, 900);
  EXPECT_EQ(colour.ColorSpace, "YCbCr");
  EXPECT_FALSE(ValidateJpegHeader(colour));
  // The optional second argument is the row capacity of a decode buffer, which the picture's
  // height must not exceed.
  EXPECT_FALSE(ValidateJpegHeader(colour, kDecodeBuffer2Rows));
  EXPECT_TRUE(ValidateJpegHeader(colour, kDecodeBuffer1Rows));  // 900 rows do not fit 850

  const JpegHeaderInfo gray = ProbeJpegHeader(testing::FlatJpeg(0x808080, 8, 640, true));
  EXPECT_EQ(gray.ColorSpace, "grayscale");
  EXPECT_FALSE(ValidateJpegHeader(gray));

  const JpegHeaderInfo cmyk = ProbeJpegHeader(CmykJpeg());
  ASSERT_TRUE(cmyk.Readable);
  EXPECT_EQ(cmyk.ColorSpace, "CMYK");
  EXPECT_TRUE(ValidateJpegHeader(cmyk));

  // Only the width is wrong here: 320 instead of 640.
  EXPECT_TRUE(ValidateJpegHeader(ProbeJpegHeader(testing::FlatJpeg(0, 8, 320))));
  // A picture taller than any the show uses is refused before anything is
  // allocated for it.
  EXPECT_FALSE(ValidateJpegHeader(ProbeJpegHeader(testing::FlatJpeg(0, kMaxPictureRows))));
  EXPECT_TRUE(ValidateJpegHeader(ProbeJpegHeader(testing::FlatJpeg(0, kMaxPictureRows + 1))));
  const JpegHeaderInfo junk = ProbeJpegHeader(std::vector<uint8_t>(100, 0x42));
  // Unreadable data does not throw; the probe reports it through Readable and a problem text, and
  // validation then refuses it, as the empty input below shows.
  EXPECT_FALSE(junk.Readable);
  EXPECT_FALSE(junk.Problem.empty());
  EXPECT_TRUE(ValidateJpegHeader(ProbeJpegHeader({})));
}

TEST(WalkArchive, ListsAWellFormedArchiveAndIgnoresTrailingBytes) {
  std::vector<uint8_t> bytes = BuildArchive();
  bytes.insert(bytes.end(), 37, 0xEE);
  const ArchiveWalk walk = WalkArchive(bytes);
  ASSERT_EQ(walk.Records.size(), 45u);
  // The fixture's animations are shorter than the scenes draw (animation 5
  // has no frames at all): notes, not failures of the load.
  EXPECT_TRUE(walk.Ok());
  for (const RecordInfo& r : walk.Records) {
    // The message after the check is evaluated only when the check fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(r.Problems.empty()) << r.Step << ": " << r.Problems.front();
    EXPECT_EQ(r.Code, 0);
    EXPECT_EQ(r.Notes.size(), r.Kind == RecordKind::Dot ? 1u : 0u) << r.Step;
  }
  // Records are indexed by step - 1, and animation slots do not follow step order: slot 0 is step
  // 20, while slot 1 is step 3.
  EXPECT_EQ(walk.Records[19].FrameCount, testing::FixtureFrameCount(0));
  EXPECT_EQ(walk.TrailingBytes, 37);
  EXPECT_EQ(walk.Records[30].Kind, RecordKind::Texture);
  EXPECT_EQ(walk.Records[30].Length, kTexturePayloadBytes);
  EXPECT_EQ(walk.Records[30].Offset, testing::RecordOffset(31));
  ASSERT_TRUE(walk.Records[0].Jpeg);
  EXPECT_EQ(walk.Records[0].Jpeg->Height, testing::kFixtureRows);
  EXPECT_EQ(walk.Records[2].FrameCount, testing::FixtureFrameCount(1));
}

TEST(WalkArchive, CarriesOnPastAFormatBreakAndStopsWhereRecordsEnd) {
  // A bad frame in step 3, frames longer than 8480 bytes (one of them over
  // twice that) in step 18, a 445-byte sprite set in step 33: all three
  // records are still delimited, so the walk reaches the end and reports
  // each.
  std::vector<uint8_t> dot;
  // The first frame is a single byte 4, a cell value above 3; the second is valid. Both lengths
  // must still be listed, so one bad frame does not end the reading of its record.
  const std::vector<std::vector<uint8_t>> frames = {std::vector<uint8_t>{4}, PackDotFrame(TDotFrame{})};
  AppendDotRecord(dot, frames);
  std::vector<uint8_t> longDot;
  const std::vector<std::vector<uint8_t>> longFrames = {std::vector<uint8_t>(8481, 0), PackDotFrame(TDotFrame{}),
                                                        std::vector<uint8_t>(2 * 8480 + 7, 1)};
  AppendDotRecord(longDot, longFrames);
  std::vector<uint8_t> spr;
  AppendBlobRecord(spr, std::vector<uint8_t>(445, 1));
  const ArchiveWalk walk = WalkArchive(BuildArchive({{3, dot}, {18, longDot}, {33, spr}}));
  ASSERT_EQ(walk.Records.size(), 45u);
  EXPECT_FALSE(walk.Ok());
  EXPECT_EQ(walk.Records[2].Code, kFormatBreakCode);
  EXPECT_EQ(walk.Records[2].FrameLengths, (std::vector<int32_t>{1, static_cast<int32_t>(frames[1].size())}));
  EXPECT_EQ(walk.Records[17].Code, kFormatBreakCode);
  // The total covers the oversized frames too. If they were not skipped in full, the next record
  // would start at the wrong byte, which the frame count of step 19 below would reveal.
  EXPECT_EQ(walk.Records[17].TotalBytes, static_cast<int64_t>(longDot.size()));
  EXPECT_EQ(walk.Records[18].Code, 0);
  EXPECT_EQ(walk.Records[18].FrameCount, testing::FixtureFrameCount(4));
  EXPECT_EQ(walk.Records[32].Code, kFormatBreakCode);
  EXPECT_EQ(walk.Records[3].Code, 0);

  // Cut inside the texture's payload: the walk ends there with code 100.
  std::vector<uint8_t> cut = BuildArchive();
  cut.resize(static_cast<std::size_t>(testing::RecordOffset(31) + 100));
  const ArchiveWalk cutWalk = WalkArchive(cut);
  // The 30 whole records are listed and so is the one that ran out, as the last entry.
  ASSERT_EQ(cutWalk.Records.size(), 31u);
  EXPECT_EQ(cutWalk.Records.back().Code, kReadPastEndCode);
}

TEST(WalkArchive, AnEmptyFileEndsInItsFirstRecord) {
  // An empty span may carry a null pointer: reading from it must report the
  // early end without handing that pointer to memcpy.
  const std::span<const uint8_t> none;
  MemorySource src(none);
  std::array<uint8_t, 4> word{};
  // A read of zero bytes succeeds even at the end of the data; only a read that needs bytes fails.
  EXPECT_EQ(src.Read(std::span<uint8_t>()), 0);
  EXPECT_EQ(src.Read(word), kReadPastEndCode);
  EXPECT_EQ(src.Remaining(), 0);

  const ArchiveWalk walk = WalkArchive(none);
  // The walk lists the record it could not read, so an empty file gives one failed record and not
  // an empty list.
  ASSERT_EQ(walk.Records.size(), 1u);
  EXPECT_EQ(walk.Records[0].Code, kReadPastEndCode);
  EXPECT_EQ(walk.TrailingBytes, 0);
  EXPECT_FALSE(walk.Ok());
}

TEST(ArchiveWriter, WritesTheCatalogueOrderOnly) {
  ArchiveWriter w;
  // The refused call must also leave the writer at step 1, since the loop below starts adding from
  // there.
  EXPECT_THROW(w.AddDot(TDotAnim{}), std::logic_error);  // step 1 is a jpeg
  std::vector<uint8_t> expected;
  for (const CatalogueEntry& e : kCatalogue) {
    switch (e.Kind) {
      case RecordKind::Jpeg: w.AddJpeg(testing::FlatJpeg(testing::PictureColour(e.Slot))); break;
      case RecordKind::Dot: {
        std::vector<TDotFrame> frames;
        for (int32_t f = 0; f < testing::FixtureFrameCount(e.Slot); ++f) frames.push_back(testing::FixtureFrame(e.Slot, f));
        w.AddDot(TDotAnim(std::move(frames)));
        break;
      }
      case RecordKind::Texture: {
        const auto img = testing::FixtureTextureImage();
        w.AddTextureImage(std::span<const uint32_t, 65536>(img.data(), 65536));
        break;
      }
      // Both kinds of sprite set go through the same call; the writer's current step decides which
      // record is written.
      case RecordKind::DotSpr: w.AddSpriteSet(testing::FixtureSprites(0x10000)); break;
      case RecordKind::RedDotSpr: w.AddSpriteSet(testing::FixtureSprites(0x220000)); break;
      case RecordKind::V3D: w.AddV3D(testing::FixtureV3D()); break;
    }
  }
  EXPECT_TRUE(w.Complete());
  // Once the catalogue is complete, a further record is refused.
  EXPECT_THROW(w.AddV3D(testing::FixtureV3D()), std::logic_error);
  // Same records as the fixture apart from the tags.
  EXPECT_EQ(w.Bytes().size(), BuildArchive().size());
  // Equal sizes say nothing about content, so the written bytes are also walked as an archive.
  const ArchiveWalk walk = WalkArchive(w.Bytes());
  ASSERT_EQ(walk.Records.size(), 45u);
  EXPECT_EQ(walk.Records[0].Tag, ArchiveWriter::TagFor(1));
  EXPECT_EQ(walk.TrailingBytes, 0);
}

TEST(Catalogue, MatchesTheShowsSlots) {
  int jpeg = 0, dot = 0;
  std::array<int, 32> pictures{};
  std::array<int, 12> anims{};
  std::array<int, 24> requests{};
  for (const CatalogueEntry& e : kCatalogue) {
    if (e.Kind == RecordKind::Jpeg) {
      ++jpeg;
      ++pictures[static_cast<std::size_t>(e.Slot)];
      // A request of 0 means the picture has none, so element 0 of the array stays unused; 23 of
      // the 29 pictures carry a request.
      if (e.Request) ++requests[static_cast<std::size_t>(e.Request)];
    }
    if (e.Kind == RecordKind::Dot) {
      ++dot;
      ++anims[static_cast<std::size_t>(e.Slot)];
    }
  }
  EXPECT_EQ(jpeg, 29);
  EXPECT_EQ(dot, 12);
  // Each picture slot is filled exactly once except 17 to 19, which stay empty: 32 - 3 = 29.
  for (int k = 0; k < 32; ++k) EXPECT_EQ(pictures[static_cast<std::size_t>(k)], (k >= 17 && k <= 19) ? 0 : 1) << k;
  for (int d = 0; d < 12; ++d) EXPECT_EQ(anims[static_cast<std::size_t>(d)], 1);
  for (int n = 1; n <= 23; ++n) EXPECT_EQ(requests[static_cast<std::size_t>(n)], 1) << n;
  EXPECT_EQ(LowMemoryBufferRows(*CatalogueEntryOfPicture(31)), kDecodeBuffer2Rows);  // request 23
  EXPECT_EQ(LowMemoryBufferRows(*CatalogueEntryOfPicture(25)), kDecodeBuffer1Rows);  // request 18
  EXPECT_EQ(LowMemoryBufferRows(*CatalogueEntryOfPicture(0)), kDecodeBuffer1Rows);
  // Picture 26 gets 0 rows, the height of neither decode buffer.
  EXPECT_EQ(LowMemoryBufferRows(*CatalogueEntryOfPicture(26)), 0);
  // An empty slot yields a null pointer, so a caller must check before dereferencing, as the lines
  // above do only for slots known to be filled.
  EXPECT_EQ(CatalogueEntryOfPicture(18), nullptr);
}

}  // namespace
}  // namespace tavik
