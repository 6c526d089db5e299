#!/usr/bin/env bash
# The show on 64-bit ARM Linux: installs what it needs, cross-builds the
# programs, the tests and the benchmarks for arm64 into build-arm64/build/
# with Debian's cross compiler and, on request, tests them under qemu or
# makes the Debian package.
#
#   scripts/arm64.sh            build the programs, the tests and the benchmarks
#   scripts/arm64.sh --test     build and package, then every unit test under
#                               qemu and the programs' checks (tests/arm64/programs.sh)
#   scripts/arm64.sh --ci       build and package, then the tests of the parts
#                               with routine sets and the programs' checks
#                               (scripts/test.sh runs this)
#   scripts/arm64.sh --package  build, then make build-arm64/tavik_<version>_arm64.deb
#
# The libraries are Debian's own arm64 packages of this release, installed
# beside the build machine's (dpkg --add-architecture arm64): nothing is
# compiled from source. The programs run here under qemu-user; the
# project's objects are kept by ccache, as the native builds'.
#
# TAVIK_NATIVE_BUILD names a native build folder to take the generators and
# tavikcap from (scripts/test.sh hands over its own); by default they are
# built in build-arm64/native/. TAVIK_ARM_EVERY says which captured frames
# the frame-identity test compares (every 25th by default; 1 for all).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build-arm64"
mode=build
case "${1:-}" in
  "") ;;
  --test) mode=test ;;
  --ci) mode=ci ;;
  --package) mode=package ;;
  *) echo "usage: scripts/arm64.sh [--test|--ci|--package]" >&2; exit 64 ;;
esac
jobs=$(nproc)

# Each progress line says how long the run has taken so far, so that the
# cost of each part (installing, building, the tests under qemu, the
# programs' checks) can be read off the log.
SECONDS=0
step() { printf '[arm64 %4d s] %s\n' "$SECONDS" "$*" >&2; }
. "$root/scripts/lib/debian.sh"
. "$root/scripts/lib/ccache.sh"

# ---- Debian packages ---------------------------------------------------------

"$root/scripts/install-deps.sh"
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  step "adding the arm64 architecture"
  $debian_sudo dpkg --add-architecture arm64
  apt update -qq
fi
# The arm64 libraries of every package the native build links (Debian
# keeps each at the build machine's version, so an older native one is
# brought up to it); the cross compiler; qemu runs the programs, on Xvfb
# with xdotool at the keys (and xwininfo finding the error box).
install_packages g++-aarch64-linux-gnu qemu-user-static xvfb xauth xdotool x11-utils dpkg-dev \
  libsdl2-dev:arm64 libimgui-dev:arm64 libopenmpt-dev:arm64 libjpeg62-turbo-dev:arm64 libpng-dev:arm64 \
  libstb-dev:arm64 libtinyobjloader-dev:arm64 libfontconfig-dev:arm64 libx11-dev:arm64 \
  libgtest-dev:arm64 libgmock-dev:arm64 libbenchmark-dev:arm64

# ---- The native generators and capture ----------------------------------------

native_tools "$out/native"
# The default show, generated natively (the arm64 build generates its own
# for the package): the programs' checks play it.
show="$out/show"
mkdir -p "$show"
"$native/content/song/tavik-songgen" "$show/RirudIri.xm" >/dev/null
"$native/content/archive/tavik-resgen" "$show/Tavik.res" >/dev/null

# ---- The arm64 programs, tests and benchmarks ------------------------------------

step "building the arm64 programs, tests and benchmarks"
build="$out/build"
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DTAVIK_WERROR=ON "${ccache_cmake[@]}" >"$out/build.log" 2>&1 ||
  { tail -n 30 "$out/build.log" >&2; exit 1; }
nice -n 10 cmake --build "$build" -j"$jobs" >>"$out/build.log" 2>&1 ||
  { grep -E 'error|Error' "$out/build.log" | head -n 30 >&2; exit 1; }

# Every program of the build runs through qemu, the loader and libraries
# taken from the build machine's root, where the arm64 packages put them.
qemu_run="$out/qemu-run"
cat >"$qemu_run" <<'WRAPPER'
#!/bin/sh
exec qemu-aarch64-static -L / "$@"
WRAPPER
chmod +x "$qemu_run"

# make_package: build-arm64/tavik_<version>_arm64.deb, checked as far as
# this machine can: qemu-user runs programs, not an arm64 system with its
# package manager, so the package is not installed. Every package it
# depends on must be installed here for arm64 (or for all architectures)
# at a version the dependency allows, and it must hold what the amd64
# package holds, its programs built for arm64; tests/arm64/programs.sh
# plays its show unpacked.
make_package() {
  local dep name relation version installed missing=0
  # dpkg-shlibdeps finds the arm64 libraries the programs link by the
  # architecture it is told the package is for.
  (cd "$build" && DEB_HOST_ARCH=arm64 DEB_HOST_MULTIARCH=aarch64-linux-gnu cpack -G DEB >"$out/package.log" 2>&1) ||
    { tail -n 20 "$out/package.log" >&2; exit 1; }
  deb=$(ls "$build"/tavik_*_arm64.deb)
  cp "$deb" "$out/"
  deb="$out/$(basename "$deb")"
  step "the package is $deb ($(du -h "$deb" | cut -f1)), depending on: $(dpkg-deb -f "$deb" Depends)"
  while read -r dep; do
    dep=${dep%%|*}
    name=$(awk '{print $1}' <<<"$dep")
    relation=$(sed -nE 's/.*\(([<>=]+) *([^)]*)\).*/\1/p' <<<"$dep")
    version=$(sed -nE 's/.*\(([<>=]+) *([^)]*)\).*/\2/p' <<<"$dep")
    installed=$(dpkg-query -W -f='${Version}' "$name:arm64" 2>/dev/null || dpkg-query -W -f='${Version}' "$name" 2>/dev/null) || true
    if [ -z "$installed" ]; then
      echo "the package's dependency $name is not installed for arm64" >&2
      missing=1
    elif [ -n "$relation" ] && ! dpkg --compare-versions "$installed" "${relation/>>/gt}" "$version"; then
      echo "the package's dependency $dep is not met by $name $installed" >&2
      missing=1
    fi
  done < <(dpkg-deb -f "$deb" Depends | tr ',' '\n')
  [ "$missing" -eq 0 ] || exit 1
  local contents
  contents=$(dpkg-deb --contents "$deb")
  for file in usr/bin/tavik usr/bin/tavikres usr/bin/tavikcap usr/share/tavik/Tavik.res usr/share/tavik/RirudIri.xm \
    usr/share/tavik/fonts/DejaVuSans.ttf usr/share/tavik/fonts/DejaVuSans-Bold.ttf usr/share/applications/tavik.desktop \
    usr/share/icons/hicolor/48x48/apps/tavik.png usr/share/man/man1/tavik.1.gz usr/share/man/man1/tavikres.1.gz \
    usr/share/man/man1/tavikcap.1.gz usr/share/doc/tavik/copyright usr/share/doc/tavik/changelog.gz; do
    grep -q " \./$file\( ->\|$\)" <<<"$contents" || { echo "the package lacks $file" >&2; exit 1; }
  done
  local unpacked
  unpacked=$(mktemp -d)
  dpkg-deb -x "$deb" "$unpacked"
  for file in tavik tavikres tavikcap; do
    aarch64-linux-gnu-readelf -h "$unpacked/usr/bin/$file" | grep -q 'Machine: *AArch64' ||
      { echo "the package's $file is not an arm64 program" >&2; exit 1; }
  done
  rm -rf "$unpacked"
  step "the package holds the programs for arm64, the show, the fonts' links, the desktop entry, icons, manual pages and documents; its dependencies are installed here for arm64"
}

programs() {
  TAVIK_ARM_EVERY="${TAVIK_ARM_EVERY:-25}" "$root/tests/arm64/programs.sh" "$build" "$show" \
    "$native/tools/capture/tavikcap" "$qemu_run" "$deb"
}

# A death test in the "threadsafe" style runs its program again with
# execv, which needs the kernel to start arm64 programs through qemu
# (binfmt_misc); qemu-user alone cannot, so that one is left to a real
# arm64 machine.
not_under_qemu='^Platform\.HaltEndsTheProcessWithItsCode$'

case $mode in
  package)
    make_package
    ;;
  test)
    make_package
    step "the unit tests under qemu"
    (cd "$build" && ctest --output-on-failure -j"$jobs" -E "$not_under_qemu")
    step "the programs under qemu"
    programs
    step "done"
    ;;
  ci)
    # What the arm64 build does differently from the native one, which CI
    # has tested whole by then: the parts with processor routine sets (their
    # twin tests hold the NEON sets against the reference loops), and the
    # programs with their frames. The rest of the suite (about a minute
    # under qemu at six jobs, most of it the generators) is --test's.
    make_package
    step "the tests of the parts with routine sets under qemu"
    (cd "$build" && ctest --output-on-failure -j"$jobs" -L '^test_(screen|polyfill|engine3d)$')
    step "the programs under qemu"
    programs
    step "done"
    ;;
esac
