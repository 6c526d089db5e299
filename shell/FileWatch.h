// Notices when files change on disk and says so only once the new content
// has settled: a tool still writing a file is never read half-way. A file's
// mark is its size and modification time (or its absence); a new mark
// counts once it has stayed the same for kSettleMs, so a write in progress,
// which moves the mark on, is waited out. Polled with a clock in
// milliseconds, so tests drive it with their own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "system/System.h"

namespace tavik {

class FileWatch {
 public:
  // Looked at no more often than this.
  static constexpr int64_t kPollMs = 100;
  // How long a new mark must stand before the file counts as changed.
  static constexpr int64_t kSettleMs = 300;

  // The files as they are now count as seen.
  explicit FileWatch(std::vector<std::filesystem::path> files);

  // The indices of the files whose new content has settled since it was
  // last reported (or since the watch began); each change is reported once.
  [[nodiscard]] std::vector<std::size_t> Poll(int64_t nowMs);

 private:
  struct Watched {
    std::filesystem::path Path;
    sys::FileMark Seen;                    // the content last reported (or at the start)
    std::optional<sys::FileMark> Pending;  // a different mark, and since when it stood
    int64_t PendingSince = 0;
  };
  std::vector<Watched> FFiles;
  std::optional<int64_t> FLastPoll;
};

}  // namespace tavik
