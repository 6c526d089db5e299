/*
 * Builds the inputs and surroundings the music tests run in: a module image in memory, a temporary
 * folder to put it in, and an environment variable held at a chosen value. MakeSilentXm appends
 * its fields strictly in file order through the Put helpers, so moving a call moves bytes in the
 * result. The folder and the variable are tied to object lifetime: constructors set them up,
 * destructors undo them.
 */
#include "tests/music/Fixtures.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace tavik::test {

namespace {

// Low byte first, bits above 16 dropped: 0x0104 becomes 04 01.
void Put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

// Writes exactly `width` bytes: longer text is cut, shorter text is zero-filled, and text that
// fills the field gets no terminator.
void PutText(std::vector<uint8_t>& out, const std::string& text, size_t width) {
  for (size_t i = 0; i < width; ++i) out.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}

}  // namespace

std::vector<uint8_t> MakeSilentXm(const std::vector<uint8_t>& patternOfOrder, uint16_t rows,
                                  uint16_t speed, uint16_t bpm) {
  // Patterns are stored from 0 up to the highest one named, so orders {0, 2} give three, the
  // unused 1 included. An empty list has no maximum to dereference and gets one pattern.
  const uint8_t patterns = patternOfOrder.empty()
                               ? 1
                               : static_cast<uint8_t>(*std::max_element(patternOfOrder.begin(),
                                                                        patternOfOrder.end()) +
                                                      1);
  std::vector<uint8_t> out;
  PutText(out, "Extended Module: ", 17);
  PutText(out, "music test", 20);
  out.push_back(0x1A);
  PutText(out, "tavik tests", 20);
  Put16(out, 0x0104);
  Put32(out, 276);  // header size from here: 20 bytes of fields + 256 orders
  Put16(out, static_cast<uint32_t>(patternOfOrder.size()));
  Put16(out, 0);  // restart position: the loop goes back to the start
  Put16(out, 2);  // channels
  Put16(out, patterns);
  Put16(out, 0);  // instruments
  Put16(out, 1);  // linear frequency table
  Put16(out, speed);
  Put16(out, bpm);
  // The table always takes 256 bytes, as the header size above counts on; the length field tells
  // how many are played.
  for (size_t i = 0; i < 256; ++i) out.push_back(i < patternOfOrder.size() ? patternOfOrder[i] : 0);
  for (uint8_t p = 0; p < patterns; ++p) {
    Put32(out, 9);  // pattern header length
    out.push_back(0);  // packing type
    Put16(out, rows);
    Put16(out, 0);  // no packed data: every cell empty
  }
  return out;
}

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tavik-music-XXXXXX").string();
  // mkdtemp fills in the X's in place, so `path_` can only be taken afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  // With an error code, a failed removal is not thrown out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path ScratchDir::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
  const std::filesystem::path file = path_ / name;
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
  return file;
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  // Copied before setenv, which may invalidate the pointer getenv returned.
  if (const char* old = std::getenv(name)) previous_ = old;
  setenv(name, value, 1);
}

ScopedEnv::~ScopedEnv() {
  // A variable that was set but empty comes back empty; one that was unset is removed again.
  if (previous_) {
    setenv(name_.c_str(), previous_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

}  // namespace tavik::test
