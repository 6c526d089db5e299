#!/usr/bin/env bash
# The show on Windows: installs what it needs, cross-builds tavik.exe,
# tavikres.exe, tavikcap.exe and the tests into build-win/ with Debian's
# MinGW-w64 and, on request, tests them under wine or makes the zip.
#
#   scripts/windows.sh            build the programs and the tests
#   scripts/windows.sh --test     build, then run the tests under wine
#   scripts/windows.sh --package  build, then make build-win/tavik-<version>-win64.zip
#
# The libraries (SDL2, libopenmpt, libjpeg-turbo, zlib, libpng, Dear ImGui,
# GoogleTest, stb, tinyobjloader) come from Debian's source packages of this
# release (a deb-src entry is added), fetched into build-win/src/ and
# compiled for Windows here, static, so that the programs need no DLL beside
# them; nothing is fetched from anywhere else. The compiled libraries (the
# slow part) are kept in ~/.cache/tavik-win (TAVIK_WIN_CACHE names another
# folder) under a key of their versions and of how they are built, so
# another clone on the same machine takes them as they are; the project's
# own objects are kept there by ccache.
#
# TAVIK_NATIVE_BUILD names a native build folder to take the generators and
# tavikcap from (scripts/test.sh hands over its own); by default they are
# built in build-win/native/. TAVIK_WIN_EVERY says which captured frames the
# frame-identity test compares (every 25th by default; 1 for all).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build-win"
mode=build
case "${1:-}" in
  "") ;;
  --test) mode=test ;;
  --package) mode=package ;;
  *) echo "usage: scripts/windows.sh [--test|--package]" >&2; exit 64 ;;
esac
jobs=$(nproc)
mingw=x86_64-w64-mingw32

step() { printf '[win] %s\n' "$*" >&2; }
. "$root/scripts/lib/debian.sh"
. "$root/scripts/lib/libraries.sh"

# ---- Debian packages ---------------------------------------------------------

"$root/scripts/install-deps.sh"
# dpkg-dev unpacks source packages; nasm assembles libjpeg-turbo's vector
# code; wine runs the programs and tests, on Xvfb with xdotool at the keys.
# ccache keeps the project's own objects between runs.
install_packages g++-mingw-w64-x86-64-posix nasm dpkg-dev wine64 xvfb xauth xdotool unzip ccache

# ---- Library sources, from Debian ---------------------------------------------

fetch_sources "$out/src" libsdl2:libsdl2-2.0-0 libopenmpt:libopenmpt0 libjpeg-turbo:libjpeg62-turbo \
  zlib:zlib1g libpng1.6:libpng16-16 imgui:libimgui-dev googletest:libgtest-dev libstb:libstb-dev \
  tinyobjloader:libtinyobjloader-dev
src() { source_folder "$out/src" "$1"; }

# ---- The libraries, compiled for Windows ----------------------------------------

lib_cflags="-O2"
lib_cc=$mingw-gcc-posix lib_cxx=$mingw-g++-posix lib_ar=$mingw-gcc-ar-posix
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
# The compiled libraries are named by every library's version, the
# compiler's and this section's commands.
cache="${TAVIK_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tavik-win}"
libs_key=$( (cat "$out/src"/*.fetched; $mingw-g++-posix --version | head -n 1; cat "$toolchain"
             section_commands "$root/scripts/windows.sh") | libraries_key)
sysroot="$cache/$libs_key"

# build_cmake PACKAGE TARGET OPTIONS...: a library by its own CMake build, in
# build-win/libs/PACKAGE; TARGET "install" installs it whole into the sysroot,
# another target builds that alone (the caller copies what it needs).
build_cmake() {
  local package=$1 target=$2 work="$out/libs/$1" started=$SECONDS
  shift 2
  step "building $package for Windows"
  rm -rf "$work" && mkdir -p "$work"
  { cmake -S "$(src "$package")" -B "$work" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DCMAKE_FIND_ROOT_PATH="$sysroot" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$sysroot" \
      -DCMAKE_C_FLAGS="$lib_cflags" -DCMAKE_CXX_FLAGS="$lib_cflags" "$@" &&
    if [ "$target" = install ]; then
      cmake --build "$work" -j"$jobs" && cmake --install "$work"
    else
      cmake --build "$work" -j"$jobs" --target "$target"
    fi; } >"$work.log" 2>&1 || { tail -n 30 "$work.log" >&2; exit 1; }
  step "built $package in $((SECONDS - started)) s"
}

build_libraries() {
  local dir work version
  rm -rf "$out/libs" && mkdir -p "$out/libs"

  # zlib's library sources (Debian's source package leaves out its
  # makefiles for Windows).
  dir=$(src zlib) work="$out/libs/z"
  mkdir -p "$work"
  (cd "$dir" && ls adler32.c compress.c crc32.c deflate.c gz*.c infback.c inffast.c inflate.c inftrees.c \
    trees.c uncompr.c zutil.c) >"$work/sources"
  step "building zlib for Windows"
  compile_sources z "$dir" c
  cp "$dir/zlib.h" "$dir/zconf.h" "$sysroot/include/"
  write_pc zlib "$(cat "$out/src/zlib.fetched")" "-I\${prefix}/include" "-L\${prefix}/lib -lz"

  # libjpeg-turbo's library alone (its install step wants its command-line
  # programs too), with its vector code.
  build_cmake libjpeg-turbo jpeg-static -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
    -DWITH_SIMD=ON -DCMAKE_ASM_NASM_COMPILER=nasm
  dir=$(src libjpeg-turbo)
  cp "$out/libs/libjpeg-turbo/libjpeg.a" "$sysroot/lib/"
  cp "$out/libs/libjpeg-turbo/jconfig.h" "$dir/jpeglib.h" "$dir/jmorecfg.h" "$dir/jerror.h" "$sysroot/include/"

  build_cmake libpng1.6 install -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF \
    -DZLIB_LIBRARY="$sysroot/lib/libz.a" -DZLIB_INCLUDE_DIR="$sysroot/include"

  # SDL2 as a static library without its test programs; the programs bring
  # their own main, so SDL's main wrapper and its -mwindows are left out of
  # the pkg-config file, which names the system libraries a static link
  # needs among its plain Libs.
  build_cmake libsdl2 install -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=ON \
    -DSDL_CCACHE=OFF -DSDL_VULKAN=OFF -DSDL_HIDAPI=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_SENSOR=OFF
  version=$(sed -n 's/^Version: *//p' "$sysroot/lib/pkgconfig/sdl2.pc")
  write_pc sdl2 "$version" "-I\${prefix}/include/SDL2 -DSDL_MAIN_HANDLED" \
    "-L\${prefix}/lib -lSDL2 -lm -lkernel32 -luser32 -lgdi32 -lwinmm -limm32 -lole32 -loleaut32 -lversion -luuid -ladvapi32 -lsetupapi -lshell32"

  # libopenmpt, with the Windows libraries it calls.
  build_openmpt "$(src libopenmpt)" "$(cat "$out/src/libopenmpt.fetched")" "-lole32 -lrpcrt4 -lwinmm"

  # Dear ImGui's library with its own copies of stb's rectangle packer and
  # font rasteriser; its SDL2 and SDL_Renderer backends as sources, which
  # the project compiles itself.
  dir=$(src imgui) work="$out/libs/imgui"
  mkdir -p "$work" "$sysroot/include/imgui" "$sysroot/share/imgui/backends"
  (cd "$dir" && ls imgui*.cpp) >"$work/sources"
  step "building imgui for Windows"
  compile_sources imgui "$dir" c++ -I"$dir"
  cp "$dir"/*.h "$sysroot/include/imgui/"
  cp "$dir"/backends/imgui_impl_sdl{,renderer}.{h,cpp} "$sysroot/share/imgui/backends/"
  write_pc imgui "$(cat "$out/src/imgui.fetched")" "-I\${prefix}/include/imgui" "-L\${prefix}/lib -limgui"

  # stb's implementations of the headers the archive tool uses, each
  # compiled with its IMPLEMENTATION switch as Debian's library does.
  dir=$(src libstb) work="$out/libs/stb"
  step "building stb for Windows"
  mkdir -p "$work" "$sysroot/include/stb"
  for header in stb_image stb_image_write stb_image_resize stb_truetype; do
    $mingw-gcc-posix $lib_cflags -x c -D"${header^^}_IMPLEMENTATION" -c "$dir/$header.h" -o "$work/$header.o" ||
      exit 1
    cp "$dir/$header.h" "$sysroot/include/stb/"
  done
  $mingw-gcc-ar-posix rcs "$sysroot/lib/libstb.a" "$work"/*.o
  write_pc stb "$(cat "$out/src/libstb.fetched")" "-I\${prefix}/include/stb" "-L\${prefix}/lib -lstb"

  build_cmake tinyobjloader install -DTINYOBJLOADER_USE_DOUBLE=ON -DTINYOBJLOADER_BUILD_TEST_LOADER=OFF
  build_cmake googletest install -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}

cached_libraries "$sysroot" "the libraries" build_libraries

# ---- The native generators and capture ----------------------------------------

native_tools "$out/native"
# The default show, generated natively: the zip carries it and the tests
# play it.
show="$out/show"
mkdir -p "$show"
"$native/content/song/tavik-songgen" "$show/RirudIri.xm" >/dev/null
"$native/content/archive/tavik-resgen" "$show/Tavik.res" >/dev/null

# ---- wine ------------------------------------------------------------------------

# Every Windows program of the build and its tests runs through this
# wrapper (CTest's emulator): wine with its messages off, in the prefix
# TAVIK_WINEPREFIX names (scripts/windows.sh --test makes a fresh one per
# run), or in build-win/wine. Gecko and Mono, which wine would offer to
# install into a new prefix, are not wanted. Wine reads the arguments in
# the locale's encoding, so it is UTF-8.
wine_run="$out/wine-run"
cat >"$wine_run" <<WRAPPER
#!/bin/sh
export WINEPREFIX="\${TAVIK_WINEPREFIX:-$out/wine}" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
exec /usr/lib/wine/wine64 "\$@"
WRAPPER
chmod +x "$wine_run"

# ---- The Windows programs and tests -------------------------------------------------

# The licences the zip carries: the libraries', the dialogs' fonts' and
# those of the compiler's run-time libraries linked into every program
# (MinGW-w64's, with its threads library, and GCC's).
licenses="$out/licenses"
rm -rf "$licenses" && mkdir -p "$licenses"
for package in libsdl2 libopenmpt libjpeg-turbo zlib libpng1.6 imgui libstb tinyobjloader; do
  cp "$(src $package)/debian/copyright" "$licenses/$package.txt"
done
cp /usr/share/doc/fonts-dejavu-core/copyright "$licenses/fonts-dejavu.txt"
cp /usr/share/doc/mingw-w64-common/copyright "$licenses/mingw-w64.txt"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$licenses/gcc-mingw-w64.txt"

step "building the Windows programs and tests"
build="$out/build"
# The project's objects are cached too, beside the libraries: a fresh clone
# (CI's) compiles only what changed. Paths under the clone are hashed
# relative to it, so another clone's objects serve.
export CCACHE_DIR="$cache/ccache" CCACHE_BASEDIR="$root" CCACHE_MAXSIZE=2G
PKG_CONFIG_LIBDIR="$sysroot/lib/pkgconfig" PKG_CONFIG_PATH="" cmake -S "$root" -B "$build" \
  -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_FIND_ROOT_PATH="$sysroot" -DCMAKE_BUILD_TYPE=Release \
  -DTAVIK_WERROR=ON -DTAVIK_BUILD_BENCH=OFF -DCMAKE_CROSSCOMPILING_EMULATOR="$wine_run" \
  -DTAVIK_IMGUI_BACKENDS_DIR="$sysroot/share/imgui/backends" \
  -DTAVIK_IMGUI_BACKENDS_INCLUDE_DIR="$sysroot/share/imgui/backends" \
  -DTAVIK_SHOW_FILES="$show" -DTAVIK_LICENSES_DIR="$licenses" \
  >"$out/build.log" 2>&1 || { tail -n 30 "$out/build.log" >&2; exit 1; }
nice -n 10 cmake --build "$build" -j"$jobs" >>"$out/build.log" 2>&1 ||
  { grep -E 'error|Error' "$out/build.log" | head -n 30 >&2; exit 1; }

# wine_ctest: the unit tests under wine. Even with one server for the run,
# wine has now and then failed to start a test program at all: no output
# (0.01 s), or only wine's own complaint. Such a test, and only such, runs
# once more, and the log says so; a test that started and failed fails the
# run at once, so that an intermittent fault of the program shows.
wine_ctest() {
  local temporary="$build/Testing/Temporary" name output unstarted=() started_and_failed=0
  (cd "$build" && ctest --output-on-failure -j"$jobs") && return 0
  [ -f "$temporary/LastTestsFailed.log" ] || return 1
  while IFS= read -r name; do
    name=${name#*:}
    # The test's output as LastTest.log holds it, less wine's own lines.
    output=$(awk -v test="$name" '
      $0 ~ /^[0-9]+\/[0-9]+ Test: / && substr($0, index($0, "Test: ") + 6) == test { mine = 1; next }
      mine && /^Output:$/ { getline; body = 1; next }
      body && /^<end of output>$/ { exit }
      body' "$temporary/LastTest.log" | grep -Ev '^(wine|wineserver)( client error)?:' || true)
    if [ -z "$output" ]; then
      unstarted+=("$name")
    else
      started_and_failed=1
    fi
  done <"$temporary/LastTestsFailed.log"
  [ "$started_and_failed" -eq 0 ] && [ ${#unstarted[@]} -gt 0 ] || return 1
  step "wine did not start ${unstarted[*]}: running them once more"
  (cd "$build" && ctest --output-on-failure -R "^($(printf '%s\n' "${unstarted[@]}" |
    sed 's/[][\.*^$+?(){}|]/\\&/g' | paste -sd '|'))\$")
}

case $mode in
  package)
    (cd "$build" && cpack -G ZIP >"$out/package.log" 2>&1) || { tail -n 20 "$out/package.log" >&2; exit 1; }
    zip=$(ls "$build"/tavik-*-win64.zip)
    cp "$zip" "$out/"
    step "the zip is $out/$(basename "$zip") ($(du -h "$zip" | cut -f1))"
    ;;
  test)
    (cd "$build" && cpack -G ZIP >"$out/package.log" 2>&1) || { tail -n 20 "$out/package.log" >&2; exit 1; }
    # A fresh wine prefix for this run, made once and shared by every test,
    # with one wine server for the whole run. Debian's wineserver command
    # ends the server the moment its last program ends (it passes -p0), so
    # each test would start a server and the prefix's services anew (a
    # second each), and a program started while the last one's were going
    # down could hang there: a 7 ms test once took 90 s. The server started
    # here persists, with the services, until the trap ends it.
    TAVIK_WINEPREFIX=$(mktemp -d)
    export TAVIK_WINEPREFIX
    trap 'WINEPREFIX=$TAVIK_WINEPREFIX /usr/lib/wine/wineserver -k 2>/dev/null; rm -rf "$TAVIK_WINEPREFIX"' EXIT
    step "making a wine prefix"
    WINEPREFIX=$TAVIK_WINEPREFIX /usr/lib/wine/wineserver64 --persistent
    "$wine_run" wineboot --init >/dev/null 2>&1
    step "the unit tests under wine"
    wine_ctest
    step "the programs under wine"
    TAVIK_WIN_EVERY="${TAVIK_WIN_EVERY:-25}" "$root/tests/windows/programs.sh" "$build" "$show" \
      "$native/tools/capture/tavikcap" "$wine_run" "$(ls "$build"/tavik-*-win64.zip)"
    ;;
esac
