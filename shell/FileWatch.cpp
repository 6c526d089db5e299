#include "shell/FileWatch.h"

#include <system_error>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#endif

namespace tavik {

FileWatch::FileWatch(std::vector<std::filesystem::path> files) {
  for (std::filesystem::path& path : files) {
    const Mark now = MarkOf(path);
    FFiles.push_back(Watched{std::move(path), now, std::nullopt, 0});
  }
}

FileWatch::Mark FileWatch::MarkOf(const std::filesystem::path& path) {
  Mark mark;
#ifdef _WIN32
  // MinGW's std::filesystem gives the modification time in whole seconds,
  // so a rewrite of the same size within the second would pass unseen; the
  // file's attributes have it in 100 ns steps.
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return mark;
  const auto join = [](DWORD hi, DWORD lo) { return (static_cast<uint64_t>(hi) << 32) | lo; };
  return Mark{true, join(data.nFileSizeHigh, data.nFileSizeLow),
              static_cast<int64_t>(join(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime))};
#else
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return mark;
  const auto time = std::filesystem::last_write_time(path, error);
  if (error) return mark;
  return Mark{true, size, static_cast<int64_t>(time.time_since_epoch().count())};
#endif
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
