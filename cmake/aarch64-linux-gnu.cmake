# Cross-compiling for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu
# against Debian's multiarch arm64 libraries (dpkg --add-architecture arm64,
# then the -dev packages with an :arm64 suffix):
#
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
#
# The programs run on this machine under qemu-user, which is how ctest and
# the tests that start a program reach them. The root given to qemu is "/",
# where the multiarch loader and libraries live; with the cross toolchain's
# own /usr/aarch64-linux-gnu as the root, programs hang.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(tavik_arm64 aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${tavik_arm64}-gcc)
set(CMAKE_CXX_COMPILER ${tavik_arm64}-g++)
set(CMAKE_AR ${tavik_arm64}-gcc-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${tavik_arm64}-gcc-ranlib CACHE FILEPATH "")

# Debian's multiarch layout: headers in /usr/include (and its aarch64 folder),
# libraries and CMake packages in /usr/lib/aarch64-linux-gnu.
set(CMAKE_LIBRARY_ARCHITECTURE ${tavik_arm64})

# pkg-config reads only the arm64 .pc files and the architecture-free ones;
# the build machine's own must never answer for an arm64 library.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${tavik_arm64}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static;-L;/)

# The Debian package (cpack -G DEB) of such a build is an arm64 one.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
