#include "shell/FileWatch.h"

#include <system_error>
#include <utility>

namespace tavik {

FileWatch::FileWatch(std::vector<std::filesystem::path> files) {
  for (std::filesystem::path& path : files) {
    const Mark now = MarkOf(path);
    FFiles.push_back(Watched{std::move(path), now, std::nullopt, 0});
  }
}

FileWatch::Mark FileWatch::MarkOf(const std::filesystem::path& path) {
  std::error_code error;
  Mark mark;
  const uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return mark;
  const auto time = std::filesystem::last_write_time(path, error);
  if (error) return mark;
  return Mark{true, size, time};
}

std::vector<std::size_t> FileWatch::Poll(int64_t nowMs) {
  std::vector<std::size_t> changed;
  if (FLastPoll && nowMs - *FLastPoll < kPollMs) return changed;
  FLastPoll = nowMs;
  for (std::size_t i = 0; i < FFiles.size(); ++i) {
    Watched& file = FFiles[i];
    const Mark now = MarkOf(file.Path);
    if (now == file.Seen) {
      // Written back as it was: nothing to read.
      file.Pending.reset();
      continue;
    }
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
