// WebAssembly's side (emscripten): no program file, no threads in the
// page's build, no mappings. Files and paths are SystemPosix.cpp's.
#include <cerrno>

#include "system/System.h"
#include "system/SystemPosix.h"

namespace tavik::sys {

// Emscripten's C library numbers errors as WASI does (no such file is 44
// there), so the errors an open or a read can give are translated back;
// any other passes as it is.
int32_t LinuxErrorNumber(int error) {
  struct Number {
    int Here;
    int32_t Linux;
  };
  static constexpr Number kNumbers[] = {
      {EPERM, 1},   {ENOENT, 2},  {EINTR, 4},   {EIO, 5},     {ENXIO, 6},   {EBADF, 9},         {EAGAIN, 11},
      {ENOMEM, 12}, {EACCES, 13}, {ENODEV, 19}, {ENOTDIR, 20}, {EISDIR, 21}, {EINVAL, 22},       {ENFILE, 23},
      {EMFILE, 24}, {ETXTBSY, 26}, {EFBIG, 27}, {EROFS, 30},  {ELOOP, 40},  {ENAMETOOLONG, 36}, {EOVERFLOW, 75},
  };
  for (const Number& number : kNumbers) {
    if (number.Here == error) return number.Linux;
  }
  return error;
}

std::filesystem::path ProgramFolder() { return {}; }

// Threads there need the server's cross-origin isolation, which the page
// does not ask of it.
bool ThreadsAvailable() {
#ifdef __EMSCRIPTEN_PTHREADS__
  return true;
#else
  return false;
#endif
}

void LowerThreadPriority() {}

uint64_t TotalPhysicalMemory() { return 0; }

void* MapLargePages(std::size_t) { return nullptr; }

void UnmapLargePages(void*, std::size_t) {}

}  // namespace tavik::sys
