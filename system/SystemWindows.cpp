// Windows' calls: files through their handles, paths in UTF-16, the
// program's folder, thread priority, the machine's memory and committed
// virtual memory.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <new>
#include <string>

#include "system/System.h"
#include "system/Utf8Path.h"

namespace tavik {

namespace sys {

namespace {

// Windows reports its own error numbers; the ones an open or a read of a
// file can give are told as Linux's.
int32_t LinuxErrorNumber(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return 2;
    case ERROR_TOO_MANY_OPEN_FILES: return 24;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return 13;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return 12;
    case ERROR_FILENAME_EXCED_RANGE: return 36;
    case ERROR_DIRECTORY: return 20;
    default: return 5;  // any other failure of the device or the file system
  }
}

HANDLE Handle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

uint64_t Join(DWORD high, DWORD low) { return (static_cast<uint64_t>(high) << 32) | low; }

}  // namespace

InputFile::~InputFile() {
  if (Handle(FHandle) != INVALID_HANDLE_VALUE) (void)::CloseHandle(Handle(FHandle));
}

int32_t InputFile::Open(const std::filesystem::path& path) {
  // Others may go on writing, renaming or removing it, as on Linux.
  const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return 21;
    return LinuxErrorNumber(error);
  }
  FHandle = reinterpret_cast<intptr_t>(file);
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file, &size)) return LinuxErrorNumber(::GetLastError());
  FSize = size.QuadPart;
  return 0;
}

int32_t InputFile::Read(std::span<uint8_t> out, std::size_t& got) {
  got = 0;
  while (got < out.size()) {
    // ReadFile counts in 32 bits.
    const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(out.size() - got, 1u << 30));
    DWORD n = 0;
    if (!::ReadFile(Handle(FHandle), out.data() + got, asked, &n, nullptr)) return LinuxErrorNumber(::GetLastError());
    if (n == 0) break;
    got += n;
  }
  return 0;
}

// MinGW's std::filesystem gives the modification time in whole seconds, so
// a rewrite of the same size within the second would pass unseen; the
// file's attributes have it in 100 ns steps.
FileMark MarkOf(const std::filesystem::path& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return {};
  return FileMark{true, Join(data.nFileSizeHigh, data.nFileSizeLow),
                  static_cast<int64_t>(Join(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime))};
}

std::filesystem::path ProgramFolder() {
  // The path may be longer than MAX_PATH; the buffer grows until it fits.
  std::wstring self(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (n == 0) return {};
    if (n < self.size()) {
      self.resize(n);
      break;
    }
    self.resize(self.size() * 2);
  }
  return std::filesystem::path(self).parent_path();
}

bool ThreadsAvailable() { return true; }

void LowerThreadPriority() { (void)::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL); }

uint64_t TotalPhysicalMemory() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!::GlobalMemoryStatusEx(&status)) return 0;
  return status.ullTotalPhys;
}

// Committed memory, given page by page as it is first written, like an
// anonymous mapping on Linux; 64 KiB aligned, and the pages stay 4 KiB.
void* MapLargePages(std::size_t bytes) {
  void* base = ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (base == nullptr) throw std::bad_alloc();
  return base;
}

void UnmapLargePages(void* base, std::size_t) { (void)::VirtualFree(base, 0, MEM_RELEASE); }

}  // namespace sys

std::filesystem::path PathFromUtf8(std::string_view text) {
  return std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

std::string Utf8FromPath(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

// `argv` holds the arguments in the legacy code page, which cannot spell
// every name: they are read again from the UTF-16 command line.
std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide != nullptr) {
    for (int i = 1; i < count; ++i) arguments.push_back(Utf8FromPath(std::filesystem::path(wide[i])));
    ::LocalFree(wide);
    return arguments;
  }
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return arguments;
}

}  // namespace tavik
