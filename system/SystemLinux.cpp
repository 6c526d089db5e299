// Linux's own calls: the program's folder, thread priority, the machine's
// memory and transparent huge pages. Files and paths are SystemPosix.cpp's.
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <system_error>

#include "system/System.h"
#include "system/SystemPosix.h"

namespace tavik::sys {

int32_t LinuxErrorNumber(int error) { return error; }

std::filesystem::path ProgramFolder() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || self.empty()) return {};
  return self.parent_path();
}

bool ThreadsAvailable() { return true; }

// Linux gives each thread a nice value of its own: the thread's id names it
// where POSIX would name the whole process.
void LowerThreadPriority() {
  const pid_t tid = gettid();
  errno = 0;
  const int current = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
  if (current == -1 && errno != 0) return;
  (void)setpriority(PRIO_PROCESS, static_cast<id_t>(tid), current + 1);
}

uint64_t TotalPhysicalMemory() {
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return 0;
  return static_cast<uint64_t>(info.totalram) * info.mem_unit;
}

// A larger mapping is asked for and its ragged ends are given back, so that
// the rest starts on a 2 MiB boundary and every 2 MiB of it can be one huge
// page.
void* MapLargePages(std::size_t bytes) {
  const std::size_t asked = bytes + kLargePageBytes;
  void* raw = ::mmap(nullptr, asked, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kLargePageBytes - 1) / kLargePageBytes * kLargePageBytes;
  if (aligned > start) ::munmap(raw, aligned - start);
  if (const std::size_t tail = start + asked - (aligned + bytes); tail > 0) {
    ::munmap(reinterpret_cast<void*>(aligned + bytes), tail);
  }
  void* base = reinterpret_cast<void*>(aligned);
  // Only advice: where the system does not give huge pages, 4 KiB pages
  // serve as before.
  (void)::madvise(base, bytes, MADV_HUGEPAGE);
  return base;
}

void UnmapLargePages(void* base, std::size_t bytes) { ::munmap(base, bytes); }

}  // namespace tavik::sys
