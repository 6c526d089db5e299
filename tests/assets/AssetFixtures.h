// Small synthetic archives for the asset tests: every record well formed
// and tiny (pictures 640 x 16, short animations), with any record
// replaceable by raw bytes to build a broken archive.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "assets/TavikArchive.h"
#include "assets/TavikAssets.h"

namespace tavik::testing {

inline constexpr int32_t kFixtureRows = 16;

// Picture k is one flat colour, so a lossy round trip keeps it within a few
// levels and pictures can be told apart after decoding.
inline uint32_t PictureColour(int32_t k) {
  return (static_cast<uint32_t>(40 + 6 * k) << 16) | (static_cast<uint32_t>(200 - 5 * k) << 8) | 0x50u;
}

inline std::vector<uint8_t> FlatJpeg(uint32_t colour, int32_t rows = kFixtureRows, int32_t width = 640,
                                     bool gray = false) {
  std::vector<uint32_t> px(static_cast<std::size_t>(width) * static_cast<std::size_t>(rows), colour);
  return EncodeJpeg(px, width, rows, 95, gray);
}

// Frame f of animation d: a few cells that tell frames and animations apart.
inline TDotFrame FixtureFrame(int32_t d, int32_t f) {
  TDotFrame frame;
  frame.Set(d % kDotColumns, f % kDotRows, 1);
  frame.Set(105, 79, static_cast<uint8_t>(1 + (d + f) % 3));
  for (int32_t x = 10; x < 30; ++x) frame.Set(x, 40, 2);  // a run
  return frame;
}

inline int32_t FixtureFrameCount(int32_t d) { return d == 5 ? 0 : 2 + d % 3; }  // animation 5 is empty

inline TDotSpriteSet FixtureSprites(uint32_t base) {
  TDotSpriteSet set;
  for (int32_t s = 1; s <= 3; ++s) {
    TDotSprite& sp = set.Sprite(s);
    sp.Width = static_cast<uint16_t>(s + 1);
    sp.Height = static_cast<uint16_t>(s + 3);
    for (int32_t i = 0; i < sp.Width * sp.Height; ++i) sp.Pixels[static_cast<std::size_t>(i)] = base + static_cast<uint32_t>(s * 100 + i);
  }
  return set;
}

inline std::vector<uint32_t> FixtureTextureImage() {
  std::vector<uint32_t> img(65536);
  for (int32_t r = 0; r < 256; ++r)
    for (int32_t c = 0; c < 256; ++c)
      img[static_cast<std::size_t>(r * 256 + c)] = (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(c) << 8) | static_cast<uint32_t>((r + c) & 0xFF);
  return img;
}

// A cube-ish body: 4 vertices, 2 faces.
inline std::vector<uint8_t> FixtureV3D() {
  std::vector<uint8_t> b;
  AppendLE16(b, 4);
  AppendLE16(b, 2);
  const int16_t verts[] = {0, 0, 0, 10, 0, 0, 0, 10, 0, 0, 0, 10};
  for (int16_t v : verts) AppendLE16(b, static_cast<uint16_t>(v));
  const int16_t faces[] = {1, 2, 3, 1, 3, 4};
  for (int16_t v : faces) AppendLE16(b, static_cast<uint16_t>(v));
  return b;
}

// The bytes of the well-formed record of one catalogue entry.
inline std::vector<uint8_t> DefaultRecord(const CatalogueEntry& e) {
  std::vector<uint8_t> out;
  switch (e.Kind) {
    case RecordKind::Jpeg: AppendBlobRecord(out, FlatJpeg(PictureColour(e.Slot)), ArchiveWriter::TagFor(e.Step)); break;
    case RecordKind::Dot: {
      std::vector<std::vector<uint8_t>> frames;
      for (int32_t f = 0; f < FixtureFrameCount(e.Slot); ++f) frames.push_back(PackDotFrame(FixtureFrame(e.Slot, f)));
      AppendDotRecord(out, frames);
      break;
    }
    case RecordKind::Texture: {
      const auto img = FixtureTextureImage();
      AppendBlobRecord(out, TexturePayloadFromImage(std::span<const uint32_t, 65536>(img.data(), 65536)), -1);
      break;
    }
    case RecordKind::DotSpr: AppendBlobRecord(out, EncodeSpriteSet(FixtureSprites(0x10000)), 0x7FFFFFFF); break;
    case RecordKind::RedDotSpr: AppendBlobRecord(out, EncodeSpriteSet(FixtureSprites(0x220000)), 12345); break;
    case RecordKind::V3D: AppendBlobRecord(out, FixtureV3D(), static_cast<int32_t>(0x80000000u)); break;
  }
  return out;
}

// The archive with the records of the given steps replaced by raw bytes.
inline std::vector<uint8_t> BuildArchive(const std::map<int32_t, std::vector<uint8_t>>& replace = {}) {
  std::vector<uint8_t> out;
  for (const CatalogueEntry& e : kCatalogue) {
    auto it = replace.find(e.Step);
    const std::vector<uint8_t> rec = it != replace.end() ? it->second : DefaultRecord(e);
    out.insert(out.end(), rec.begin(), rec.end());
  }
  return out;
}

// Offset of the first byte of record `step` in a default archive.
inline int64_t RecordOffset(int32_t step) {
  int64_t offset = 0;
  for (const CatalogueEntry& e : kCatalogue) {
    if (e.Step == step) break;
    offset += static_cast<int64_t>(DefaultRecord(e).size());
  }
  return offset;
}

class TempFile {
 public:
  explicit TempFile(const std::vector<uint8_t>& bytes) {
    static std::atomic<int> counter{0};
    FPath = std::filesystem::temp_directory_path() /
            ("tavik-assets-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".res");
    std::ofstream(FPath, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  ~TempFile() { std::filesystem::remove(FPath); }
  const std::filesystem::path& Path() const { return FPath; }

 private:
  std::filesystem::path FPath;
};

struct CountingProgress : LoadingProgress {
  int32_t Steps = 0;
  void StepLoading(std::string_view text) override {
    EXPECT_TRUE(text.empty());
    ++Steps;
  }
};

}  // namespace tavik::testing
