// What the POSIX calls shared by Linux and WebAssembly (SystemPosix.cpp)
// ask of the system's own file (SystemLinux.cpp, SystemWeb.cpp).
#pragma once

#include <cstdint>

namespace tavik::sys {

// The C library's error number as Linux numbers it.
[[nodiscard]] int32_t LinuxErrorNumber(int error);

}  // namespace tavik::sys
