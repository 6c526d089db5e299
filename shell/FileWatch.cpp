/*
 * Poll compares each file's mark with the one last reported and holds a difference as pending
 * until it has stood long enough.
 */
#include "shell/FileWatch.h"

#include <utility>

namespace tavik {

FileWatch::FileWatch(std::vector<std::filesystem::path> files) {
  for (std::filesystem::path& path : files) {
    // The mark is taken first, because the next line moves path away.
    const sys::FileMark now = sys::MarkOf(path);
    FFiles.push_back(Watched{std::move(path), now, std::nullopt, 0});
  }
}

std::vector<std::size_t> FileWatch::Poll(int64_t nowMs) {
  std::vector<std::size_t> changed;
  if (FLastPoll && nowMs - *FLastPoll < kPollMs) return changed;
  FLastPoll = nowMs;
  for (std::size_t i = 0; i < FFiles.size(); ++i) {
    Watched& file = FFiles[i];
    const sys::FileMark now = sys::MarkOf(file.Path);
    if (now == file.Seen) {
      // Written back as it was: nothing to read.
      file.Pending.reset();
      continue;
    }
    // A mark that moves again restarts the wait: new at 1000 and altered at 1200, it is reported
    // from 1500, not 1300.
    if (!file.Pending || *file.Pending != now) {
      file.Pending = now;
      file.PendingSince = nowMs;
      continue;
    }
    if (nowMs - file.PendingSince < kSettleMs) continue;
    file.Seen = now;
    file.Pending.reset();
    changed.push_back(i);
  }
  return changed;
}

}  // namespace tavik
