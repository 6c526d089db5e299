// tavik-fuzz-seeds ARCHIVE SONG OUTDIR: the starting inputs of the fuzz
// targets, one folder per input kind (archive, dotframe, v3d, jpeg, song).
//
// From the default archive and song: the top rows of every picture, the
// first and last frame of every dot animation, the object body, the song
// itself, and a small complete archive (the default's texture, sprites and
// object, two frames of each animation, every picture cut to its top 16
// rows) that the archive targets can mutate quickly.
// Beside them, the kinds of broken input the tests build: cut records,
// negative lengths, wrong sizes, bad cells and vertex numbers, other colour
// spaces, progressive scans, a module cut short and a file that is no
// module at all.
#include <cstdio>

#include <jpeglib.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "assets/TavikArchive.h"
#include "assets/TavikJPegToRaw.h"
#include "tests/assets/RawJpeg.h"
#include "content/song/XmWriter.h"

using namespace tavik;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class SeedFolder {
 public:
  SeedFolder(const std::filesystem::path& root, const char* name) : FPath(root / name) {
    std::filesystem::create_directories(FPath);
  }
  void Write(const std::string& name, std::span<const uint8_t> bytes) const {
    std::ofstream out(FPath / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + (FPath / name).string());
  }

 private:
  std::filesystem::path FPath;
};

std::span<const uint8_t> Slice(const Bytes& bytes, int64_t offset, int64_t length) {
  return std::span<const uint8_t>(bytes).subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
}

// A 640-wide stream from patterned samples, for what EncodeJpeg does not
// write: CMYK and progressive scans.
Bytes RawJpeg(int32_t rows, int components, J_COLOR_SPACE space, bool progressive) {
  Bytes samples(static_cast<std::size_t>(640 * rows * components));
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint8_t>((i * 7) ^ (i >> 9));
  return testing::RawJpeg(640, rows, samples, {.In = space, .Components = components, .Progressive = progressive});
}

Bytes FlatJpeg(int32_t width, int32_t rows, uint32_t colour, bool gray = false) {
  const std::vector<uint32_t> px(static_cast<std::size_t>(width) * static_cast<std::size_t>(rows), colour);
  return EncodeJpeg(px, width, rows, 75, gray);
}

// The top rows of a picture stream (one the walker passed), encoded again:
// the same picture content in a stream a fraction of the size.
Bytes TopRows(std::span<const uint8_t> stream, int32_t rows) {
  const JpegHeaderInfo info = ProbeJpegHeader(stream);
  std::vector<uint32_t> words(static_cast<std::size_t>(kPictureWidth) * static_cast<std::size_t>(info.Height));
  int32_t decoded = 0;
  if (DecodeJpegToWords(stream, words.data(), info.Height, decoded) || decoded < rows) {
    throw std::runtime_error("a picture of the default archive does not decode");
  }
  return EncodeJpeg(words, kPictureWidth, rows, 75);
}

Bytes V3DBody(const std::vector<int16_t>& verts, const std::vector<int16_t>& faces) {
  Bytes b;
  AppendLE16(b, static_cast<uint16_t>(verts.size() / 3));
  AppendLE16(b, static_cast<uint16_t>(faces.size() / 3));
  for (int16_t v : verts) AppendLE16(b, static_cast<uint16_t>(v));
  for (int16_t f : faces) AppendLE16(b, static_cast<uint16_t>(f));
  return b;
}

Bytes Joined(const std::vector<Bytes>& records) {
  Bytes out;
  for (const Bytes& r : records) out.insert(out.end(), r.begin(), r.end());
  return out;
}

Bytes Blob(std::span<const uint8_t> payload, int32_t step) {
  Bytes out;
  AppendBlobRecord(out, payload, ArchiveWriter::TagFor(step));
  return out;
}

void SeedFromDefaultArchive(const Bytes& archive, const std::filesystem::path& out) {
  const ArchiveWalk walk = WalkArchive(archive);
  if (!walk.Ok()) throw std::runtime_error("the default archive does not pass the loader's checks");
  const SeedFolder jpegs(out, "jpeg"), frames(out, "dotframe"), objects(out, "v3d"), archives(out, "archive");

  // The small archive, record by record, so that broken variants can swap
  // one record.
  std::vector<Bytes> small;
  for (const RecordInfo& r : walk.Records) {
    const int64_t payloadOffset = r.Offset + kBlobHeaderBytes;
    switch (r.Kind) {
      case RecordKind::Jpeg: {
        // The JPEG target sees only our side of the decoder, which small
        // streams reach as well as whole pictures, and ten times faster.
        const Bytes top = TopRows(Slice(archive, payloadOffset, r.Length), 16);
        jpegs.Write("default-picture-" + std::to_string(r.Slot) + "-top-16-rows.jpg", top);
        small.push_back(Blob(top, r.Step));
        break;
      }
      case RecordKind::Dot: {
        std::vector<Bytes> kept;
        int64_t at = r.Offset + 4;
        for (std::size_t f = 0; f < r.FrameLengths.size(); ++f) {
          const auto packed = Slice(archive, at + 4, r.FrameLengths[f]);
          if (f == 0 || f + 1 == r.FrameLengths.size()) {
            frames.Write("default-dots-" + std::to_string(r.Slot) + "-frame-" + std::to_string(f), packed);
          }
          if (f < 2) kept.emplace_back(packed.begin(), packed.end());
          at += 4 + r.FrameLengths[f];
        }
        Bytes record;
        AppendDotRecord(record, kept);
        small.push_back(std::move(record));
        break;
      }
      case RecordKind::V3D:
        objects.Write("default-object.v3d", Slice(archive, payloadOffset, r.Length));
        [[fallthrough]];
      default: {
        const auto whole = Slice(archive, r.Offset, r.TotalBytes);
        small.emplace_back(whole.begin(), whole.end());
        break;
      }
    }
  }
  archives.Write("default-small.res", Joined(small));

  // The broken archives of the loader tests, each on the small archive.
  auto variant = [&](const char* name, int32_t step, const Bytes& record) {
    std::vector<Bytes> records = small;
    records[static_cast<std::size_t>(step - 1)] = record;
    archives.Write(name, Joined(records));
  };
  Bytes negative;
  AppendLE32(negative, 0);
  AppendLE32(negative, 0xFFFFFFFFu);
  variant("negative-jpeg-length.res", 1, negative);
  variant("sprites-443-bytes.res", 33, Blob(Bytes(443, 1), 33));
  variant("texture-too-short.res", 31, Blob(Bytes(1000, 0x80), 31));
  variant("v3d-names-vertex-5-of-4.res", 45, Blob(V3DBody({0, 0, 0, 10, 0, 0, 0, 10, 0, 0, 0, 10}, {1, 2, 3, 1, 3, 5}), 45));
  variant("jpeg-641-wide.res", 24, Blob(FlatJpeg(641, 16, 0x808080), 24));
  variant("jpeg-too-tall-for-buffer-1.res", 35, Blob(FlatJpeg(640, 851, 0x808080), 35));
  Bytes cellFour;
  AppendDotRecord(cellFour, std::vector<Bytes>{Bytes{255, 255, 0, 4}});
  variant("dot-cell-above-3.res", 3, cellFour);
  constexpr std::ptrdiff_t kTextureIndex = 30;  // step 31
  Bytes cut = Joined(std::vector<Bytes>(small.begin(), small.begin() + kTextureIndex));
  cut.insert(cut.end(), small[kTextureIndex].begin(), small[kTextureIndex].begin() + 5000);
  archives.Write("cut-inside-texture.res", cut);
}

void SeedHandMade(const std::filesystem::path& out) {
  const SeedFolder jpegs(out, "jpeg"), frames(out, "dotframe"), objects(out, "v3d");

  jpegs.Write("flat-640x16.jpg", FlatJpeg(640, 16, 0x2080C0));
  jpegs.Write("gray-640x16.jpg", FlatJpeg(640, 16, 0x2080C0, true));
  jpegs.Write("progressive-640x24.jpg", RawJpeg(24, 3, JCS_RGB, true));
  jpegs.Write("cmyk-640x8.jpg", RawJpeg(8, 4, JCS_CMYK, false));
  Bytes cut = RawJpeg(32, 3, JCS_RGB, false);
  cut.resize(cut.size() / 2);
  jpegs.Write("cut-in-its-scan.jpg", cut);

  TDotFrame empty;
  frames.Write("empty.dots", PackDotFrame(empty));
  TDotFrame busy;
  for (std::size_t i = 0; i < busy.Cells.size(); ++i) busy.Cells[i] = static_cast<uint8_t>((i / 7 + i / 300) % 4);
  frames.Write("busy.dots", PackDotFrame(busy));
  frames.Write("ends-inside-a-run.dots", Bytes{1, 2, 255, 9});
  Bytes overlong = PackDotFrame(empty);
  overlong.push_back(1);
  frames.Write("one-cell-too-many.dots", overlong);

  objects.Write("tetrahedron.v3d", V3DBody({0, 0, 0, 100, 0, 0, 0, 100, 0, 0, 0, 100}, {1, 2, 3, 1, 3, 4, 1, 4, 2, 2, 4, 3}));
  objects.Write("extremes.v3d", V3DBody({-32768, -32768, -32768, 32767, 32767, 32767, 32767, -32768, 0}, {1, 2, 3, 3, 2, 1}));
  objects.Write("empty.v3d", V3DBody({}, {}));
  Bytes shorter = V3DBody({0, 0, 0, 10, 0, 0, 0, 10, 0}, {1, 2, 3});
  shorter.pop_back();
  objects.Write("shorter-than-its-counts.v3d", shorter);
}

// A song of two short patterns, one instrument and a few notes: the module
// library's whole load path in a few hundred bytes.
Bytes SmallSong() {
  xm::Module song;
  song.Name = "fuzz seed";
  song.TrackerName = "tavik";
  song.Channels = 2;
  song.Orders = {0, 1, 0};
  song.Patterns.emplace_back(16, song.Channels);
  song.Patterns.emplace_back(8, song.Channels);
  song.Patterns[0].At(0, 0) = {49, 1, xm::VolumeColumn(48), 0, 0};
  song.Patterns[0].At(8, 1) = {56, 1, 0, static_cast<uint8_t>(xm::Effect::kSetSpeed), 3};
  song.Patterns[1].At(4, 0) = {xm::kKeyOff, 0, 0, static_cast<uint8_t>(xm::Effect::kPatternBreak), 0};
  xm::Instrument instrument;
  instrument.Name = "saw";
  xm::Sample sample;
  for (int i = 0; i < 64; ++i) sample.Frames.push_back(static_cast<int16_t>(i * 1024 - 32768));
  sample.Loop = xm::LoopType::kForward;
  sample.LoopLength = 64;
  instrument.Samples.push_back(sample);
  instrument.VolumeEnvelope.Points = {{0, 64}, {10, 32}, {40, 0}};
  instrument.VolumeEnvelope.Enabled = true;
  song.Instruments.push_back(instrument);
  return xm::WriteModule(song);
}

void SeedSongs(const Bytes& defaultSong, const std::filesystem::path& out) {
  const SeedFolder songs(out, "song");
  songs.Write("default.xm", defaultSong);
  songs.Write("default-cut-in-half.xm", std::span<const uint8_t>(defaultSong).first(defaultSong.size() / 2));
  const Bytes small = SmallSong();
  songs.Write("small.xm", small);
  songs.Write("small-cut-after-its-header.xm", std::span<const uint8_t>(small).first(xm::kFileHeaderSize));
  const std::string text = "Extended Module: this is a text file, not a song\n";
  songs.Write("not-a-module.xm", std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: tavik-fuzz-seeds ARCHIVE SONG OUTDIR\n");
    return 2;
  }
  try {
    const std::filesystem::path out = argv[3];
    SeedFromDefaultArchive(ReadFile(argv[1]), out);
    SeedHandMade(out);
    SeedSongs(ReadFile(argv[2]), out);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tavik-fuzz-seeds: %s\n", e.what());
    return 1;
  }
  return 0;
}
