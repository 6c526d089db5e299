// Fixtures for the music tests: a tiny XM module from the XM writer, a
// scratch folder that cleans up after itself, and an environment variable
// set for one test.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavik::test {

// An XM with no instruments and empty patterns: silent, but it has an order
// list and rows, so its position and row advance like a real song's.
// Order position i plays pattern patternOfOrder[i]; every pattern has
// `rows` rows. One row lasts speed * 2500 / bpm milliseconds.
std::vector<uint8_t> MakeSilentXm(const std::vector<uint8_t>& patternOfOrder, uint16_t rows,
                                  uint16_t speed, uint16_t bpm);

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  [[nodiscard]] const std::filesystem::path& Path() const { return FPath; }
  // Writes bytes to a file in the folder and returns its full path.
  std::filesystem::path Write(const std::string& name, const std::vector<uint8_t>& bytes) const;

 private:
  std::filesystem::path FPath;
};

// Sets an environment variable and puts back its old value (or its absence)
// when the test is done. SDL reads its driver choice when the audio
// subsystem starts, so this decides the driver of the next Init.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string FName;
  std::optional<std::string> FPrevious;
};

}  // namespace tavik::test
