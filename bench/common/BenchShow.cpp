/*
 * Supplies the benchmarks with the default show from one of two sources chosen at compile time.
 * With TAVIK_BENCH_GENERATED the archive, texture and object each come straight from the content
 * builders. Otherwise MakeArchive reads and checks a file, and ShowTexture and ShowObject cut
 * their records out of the bytes ShowArchive keeps. Failures that reach Fail end the process, so
 * callers get no error to handle.
 */
#include "bench/common/BenchShow.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "assets/TavikArchive.h"

#ifdef TAVIK_BENCH_GENERATED
#include "content/archive/ShowContent.h"
#else
#include <fstream>
#include <iterator>
#include <span>

#include "showscript/TavikScript.h"
#endif

namespace tavik::bench {
namespace {

// Being noreturn lets RecordPayload end without a return value.
[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(1);
}

}  // namespace

#ifdef TAVIK_BENCH_GENERATED

namespace {

std::vector<uint8_t> MakeArchive() {
  std::string error;
  const auto font = Lettering::Load(kDefaultFontPath, error);
  if (!font) Fail(error);
  return BuildDefaultArchive(*font);
}

}  // namespace

std::vector<uint32_t> ShowTexture() { return BuildEnvironmentTexture().Pixels; }

std::vector<uint8_t> ShowObject() { return BuildDefaultObject(); }

#else

namespace {

std::vector<uint8_t> MakeArchive() {
  const char* folder = std::getenv("TAVIK_BENCH_SHOW");
  if (folder == nullptr || *folder == '\0') {
    Fail("TAVIK_BENCH_SHOW names no folder: this build reads the default show's " + std::string(kArchiveFileName) +
         " from there");
  }
  const std::string path = std::string(folder) + "/" + std::string(kArchiveFileName);
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("cannot open " + path);
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Checked before the bytes are kept, since RecordPayload takes offsets and lengths from a later
  // walk without testing them.
  if (!WalkArchive(bytes).Ok()) Fail(path + " is not an archive the show loads");
  return bytes;
}

// The payload of the archive's one record of this kind.
std::span<const uint8_t> RecordPayload(RecordKind kind) {
  const std::vector<uint8_t>& archive = ShowArchive();
  for (const RecordInfo& record : WalkArchive(archive).Records) {
    if (record.Kind == kind) {
      // Offset points at the blob's header, which Length does not count. The view borrows
      // ShowArchive's static bytes, so it outlives this call.
      return std::span<const uint8_t>(archive).subspan(static_cast<std::size_t>(record.Offset) + kBlobHeaderBytes,
                                                       static_cast<std::size_t>(record.Length));
    }
  }
  Fail("the archive holds no " + std::string(RecordKindName(kind)) + " record");
}

}  // namespace

std::vector<uint32_t> ShowTexture() {
  std::vector<uint32_t> texels(std::size_t{kTextureSide} * kTextureSide);
  // The fixed-extent span requires exactly 65536 texels, so kTextureSide must be 256.
  TextureFromPayload(RecordPayload(RecordKind::Texture), std::span<uint32_t, 65536>(texels.data(), texels.size()));
  return texels;
}

std::vector<uint8_t> ShowObject() {
  const std::span<const uint8_t> body = RecordPayload(RecordKind::V3D);
  return {body.begin(), body.end()};
}

#endif

const std::vector<uint8_t>& ShowArchive() {
  // Built on the first call; later calls return the same vector.
  static const std::vector<uint8_t> archive = MakeArchive();
  return archive;
}

}  // namespace tavik::bench
