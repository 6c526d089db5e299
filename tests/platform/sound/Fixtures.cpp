/*
 * Builds the silent songs, scratch files and environment settings the music tests run on; both
 * classes undo their constructor's work in the destructor, so scope decides how long a folder or
 * setting lasts.
 */
#include "tests/platform/sound/Fixtures.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "content/song/XmWriter.h"
#include "tests/Environment.h"

namespace tavik::test {

std::vector<uint8_t> MakeSilentXm(const std::vector<uint8_t>& patternOfOrder, uint16_t rows,
                                  uint16_t speed, uint16_t bpm) {
  xm::Module song;
  song.Name = "music test";
  song.TrackerName = "tavik tests";
  song.Channels = 2;
  song.Speed = speed;
  song.Bpm = bpm;
  song.Orders = patternOfOrder;  // restart position 0: the loop goes back to the start
  // Highest pattern number plus one: orders {2, 0, 1} need patterns 0 to 2, so three. An empty
  // list has no maximum to dereference and gets one pattern.
  const int patterns =
      patternOfOrder.empty() ? 1 : *std::max_element(patternOfOrder.begin(), patternOfOrder.end()) + 1;
  for (int p = 0; p < patterns; ++p) song.Patterns.emplace_back(rows, song.Channels);
  return xm::WriteModule(song);
}

ScratchDir::ScratchDir() {
  FPath = MakeScratchFolder("tavik-music-");
}

ScratchDir::~ScratchDir() {
  // With an error code, a failed deletion does not throw out of the destructor, which would end
  // the process.
  std::error_code ignored;
  std::filesystem::remove_all(FPath, ignored);
}

std::filesystem::path ScratchDir::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
  const std::filesystem::path file = FPath / name;
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open also leaves the stream failed, so this catches it too.
  if (!out) throw std::runtime_error("cannot write " + file.string());
  return file;
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : FName(name) {
  // Copied before SetEnv, which may invalidate getenv's pointer; an unset variable stays nullopt,
  // distinct from an empty one.
  if (const char* old = std::getenv(name)) FPrevious = old;
  SetEnv(name, value);
}

ScopedEnv::~ScopedEnv() {
  if (FPrevious) {
    SetEnv(FName.c_str(), FPrevious->c_str());
  } else {
    UnsetEnv(FName.c_str());
  }
}

}  // namespace tavik::test
