// The operating system's calls the rest of the program makes, behind one
// small interface: reading a file, a file's modification mark, the
// program's folder, threads and their priority, the machine's memory and
// large anonymous mappings. Each system has its own files (the build picks
// them): SystemPosix.cpp with SystemLinux.cpp on Linux, SystemPosix.cpp
// with SystemWeb.cpp for WebAssembly, SystemWindows.cpp on Windows. Nothing
// outside this folder tests which system it is built for.
//
// Errors are told as Linux numbers them (2: no such file, 13: no access,
// 21: a folder) on every system, so that the archive's messages read alike
// everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

namespace tavik::sys {

// A file read front to back.
class InputFile {
 public:
  InputFile() = default;
  ~InputFile();  // a failed close is ignored: nothing was written
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // 0, or the error number. A folder is refused with 21 on every system
  // (Windows cannot open one as a file at all; Linux opens it and refuses
  // to read it).
  [[nodiscard]] int32_t Open(const std::filesystem::path& path);
  // The file's size as it was when opened.
  [[nodiscard]] int64_t Size() const { return FSize; }
  // Fills `out` from where the last read stopped: 0, or the error number.
  // `got` is the bytes read, fewer than asked only where the file ends.
  [[nodiscard]] int32_t Read(std::span<uint8_t> out, std::size_t& got);

 private:
  // A file descriptor or a Windows handle; -1 is neither.
  intptr_t FHandle = -1;
  int64_t FSize = 0;
};

// What tells one version of a file from the next without reading it.
struct FileMark {
  bool Exists = false;
  uintmax_t Size = 0;
  int64_t Time = 0;  // the modification time, in the system's finest unit
  bool operator==(const FileMark&) const = default;
};

// The file's mark now; a file that cannot be looked at does not exist.
[[nodiscard]] FileMark MarkOf(const std::filesystem::path& path);

// The folder the running program's file lies in; empty when the system
// does not tell.
[[nodiscard]] std::filesystem::path ProgramFolder();

// False where a program cannot start a thread (WebAssembly built without
// them): work meant for a thread is done by its asker.
[[nodiscard]] bool ThreadsAvailable();

// Lowers the calling thread one step below normal; failure is harmless.
void LowerThreadPriority();

// The machine's physical memory in bytes; 0 when the system does not tell.
[[nodiscard]] uint64_t TotalPhysicalMemory();

// Large anonymous mappings: memory that costs address space only until it
// is first written, page by page, in 2 MiB pages where the system gives
// them for the asking (Linux's transparent huge pages; Windows grants
// large pages only with a privilege a program started by a user lacks, so
// its pages stay 4 KiB).
inline constexpr std::size_t kLargePageBytes = std::size_t{2} << 20;

// `bytes` (a multiple of kLargePageBytes) of read-write memory, starting on
// a kLargePageBytes boundary where the pages can be large; null where the
// system has no such mappings (WebAssembly). Throws std::bad_alloc when the
// system has no more.
[[nodiscard]] void* MapLargePages(std::size_t bytes);

// Gives back what MapLargePages gave.
void UnmapLargePages(void* base, std::size_t bytes);

}  // namespace tavik::sys
