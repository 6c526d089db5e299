/*
 * Turns UTF-8 text into paths and back, and builds the argument list and program folder lookup on
 * top. On Windows the text passes through char8_t, which makes the standard library convert to and
 * from UTF-16; elsewhere the bytes are copied unchanged.
 */
#include "assets/Utf8Path.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

#include <system_error>

namespace tavik {

std::filesystem::path PathFromUtf8(std::string_view text) {
#ifdef _WIN32
  return std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
#else
  return std::filesystem::path(text);
#endif
}

std::string Utf8FromPath(const std::filesystem::path& path) {
#ifdef _WIN32
  const std::u8string text = path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
#else
  return path.string();
#endif
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  std::vector<std::string> arguments;
#ifdef _WIN32
  (void)argv;
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  // Null means the split failed; control then falls through to the plain argv loop below.
  if (wide != nullptr) {
    for (int i = 1; i < count; ++i) arguments.push_back(Utf8FromPath(std::filesystem::path(wide[i])));
    ::LocalFree(wide);
    return arguments;
  }
#endif
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return arguments;
}

std::filesystem::path ProgramFolder() {
#ifdef _WIN32
  // The path may be longer than MAX_PATH; the buffer grows until it fits.
  std::wstring self(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (n == 0) return {};
    // A path that does not fit is cut and returns n equal to the buffer size, so only a smaller n
    // is complete: 260 characters fail at size 260 and fit at 520.
    if (n < self.size()) {
      self.resize(n);
      break;
    }
    self.resize(self.size() * 2);
  }
  return std::filesystem::path(self).parent_path();
#else
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || self.empty()) return {};
  return self.parent_path();
#endif
}

}  // namespace tavik
