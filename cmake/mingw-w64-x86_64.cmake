# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the posix
# thread model, so std::thread and std::mutex are there):
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DCMAKE_FIND_ROOT_PATH=/folder/of/the/windows/libraries
#
# scripts/windows.sh builds the libraries into such a folder and configures
# the project this way.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(tavik_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${tavik_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${tavik_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${tavik_mingw}-windres)
set(CMAKE_AR ${tavik_mingw}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${tavik_mingw}-gcc-ranlib-posix CACHE FILEPATH "")

# Headers and libraries from the toolchain and the libraries' folder only;
# programs (pkg-config, the fonts' fc-match) from the build machine.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${tavik_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The compiler's own run-time (libgcc, libstdc++, winpthread) linked into
# every program, so a program needs no DLL beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
