// Files and paths through POSIX's calls, for Linux and WebAssembly alike.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "system/System.h"
#include "system/SystemPosix.h"
#include "system/Utf8Path.h"

namespace tavik {

namespace sys {

InputFile::~InputFile() {
  if (FHandle >= 0) (void)::close(static_cast<int>(FHandle));
}

int32_t InputFile::Open(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return LinuxErrorNumber(errno);
  // Kept before the checks below, so that the destructor closes the descriptor even when they
  // fail.
  FHandle = fd;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return LinuxErrorNumber(errno);
  if (S_ISDIR(st.st_mode)) return LinuxErrorNumber(EISDIR);
  FSize = st.st_size;
  return 0;
}

int32_t InputFile::Read(std::span<uint8_t> out, std::size_t& got) {
  got = 0;
  // One read may give fewer bytes than asked: of 100, 60 and then 40 fill the span, while 60 and
  // then 0 mean the file ended, and got stays 60.
  while (got < out.size()) {
    const ssize_t n = ::read(static_cast<int>(FHandle), out.data() + got, out.size() - got);
    if (n < 0) {
      // A signal interrupted the call before it read anything, so the same range is asked for
      // again.
      if (errno == EINTR) continue;
      return LinuxErrorNumber(errno);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return 0;
}

FileMark MarkOf(const std::filesystem::path& path) {
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return {};
  const auto time = std::filesystem::last_write_time(path, error);
  // A file removed between the two calls counts as missing, not as half a mark.
  if (error) return {};
  // Ticks of the file clock, whose epoch is its own: fit for comparing marks, not for showing a
  // date.
  return FileMark{true, size, static_cast<int64_t>(time.time_since_epoch().count())};
}

}  // namespace sys

// Paths are bytes here, and the arguments are the bytes they were given as.

std::filesystem::path PathFromUtf8(std::string_view text) { return std::filesystem::path(text); }

std::string Utf8FromPath(const std::filesystem::path& path) { return path.string(); }

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  // Starts past the program's name; an argc of 0 or 1 gives an empty list.
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return arguments;
}

}  // namespace tavik
