// What the fuzz targets share: a file in memory, for the loaders that read
// a file by name, and the way a target reports a broken promise.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

namespace tavik::fuzz {

// An anonymous file in memory that a path opens like any other: the loaders
// under test open, stat and read it through their own code, and nothing
// touches the disk between runs.
class MemoryFile {
 public:
  MemoryFile() : FFd(memfd_create("tavik-fuzz", MFD_CLOEXEC)) {
    if (FFd < 0) {
      std::perror("memfd_create");
      std::abort();
    }
    FPath = "/proc/self/fd/" + std::to_string(FFd);
  }
  ~MemoryFile() { (void)close(FFd); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  // Replaces the whole contents.
  void Hold(std::span<const uint8_t> bytes) {
    if (ftruncate(FFd, 0) != 0) std::abort();
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = pwrite(FFd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
      if (n <= 0) std::abort();
      done += static_cast<std::size_t>(n);
    }
  }
  [[nodiscard]] const std::string& Path() const { return FPath; }

 private:
  int FFd;
  std::string FPath;
};

// A property the code under test promises but broke: reported like a crash,
// so libFuzzer keeps the input as a finding.
[[noreturn]] inline void Broken(const char* what) {
  std::fprintf(stderr, "tavik fuzz: %s\n", what);
  std::abort();
}

}  // namespace tavik::fuzz
