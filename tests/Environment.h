// The process's environment and scratch folders for tests, alike on POSIX
// systems and on Windows (whose C library has neither setenv nor mkdtemp).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace tavik::test {

// Sets the variable; with `replace` false a value already there stays.
inline void SetEnv(const char* name, const char* value, bool replace = true) {
#ifdef _WIN32
  if (!replace && std::getenv(name) != nullptr) return;
  (void)_putenv_s(name, value);
#else
  (void)setenv(name, value, replace ? 1 : 0);
#endif
}

inline void UnsetEnv(const char* name) {
#ifdef _WIN32
  (void)_putenv_s(name, "");  // an empty value removes the variable there
#else
  (void)unsetenv(name);
#endif
}

// A new empty folder of its own under the system's temporary folder, its
// name starting with `prefix`.
inline std::filesystem::path MakeScratchFolder(const std::string& prefix) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / (prefix + std::to_string(random()));
    std::error_code error;
    if (std::filesystem::create_directory(folder, error)) return folder;
  }
  throw std::runtime_error("cannot make a scratch folder");
}

}  // namespace tavik::test
