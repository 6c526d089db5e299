#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and
# runs every test headless. `scripts/test.sh --quick` stops there: the inner
# loop of a change. The full run goes on: the real program through a
# private sound server and X server, 30 s of the show with the machine kept
# busy, whose stream must not run dry (scripts/sound-check.sh), and 48 s in
# which every picture change must land with its sound
# (scripts/sync-check.sh); with g++ it builds the core and
# its tests under AddressSanitizer and UndefinedBehaviorSanitizer and runs
# them, so the sanitizer options keep compiling with both compilers. Then,
# with clang (so also its warnings as errors):
# - the whole suite once more under AddressSanitizer and
#   UndefinedBehaviorSanitizer, built on the plain reference pixel loops (the
#   vector loops are tested by the first build and searched by the fuzz
#   targets), and the whole show captured at 2 frames a second in both modes;
# - the program's threads under ThreadSanitizer: a low-memory show with its
#   background decodes and the sound layer with its device thread;
# - every fuzz target for 60 seconds, two at a time.
# Then the web build: the page in a headless chromium, and the WebAssembly
# capture's frames against the native ones. Then the Windows build: its unit
# tests and programs under wine, its frames against the native ones, and
# its zip. Then the 64-bit ARM build: the tests of the parts with processor
# routine sets and the programs under qemu, its frames against the native
# ones, and its Debian package.
# Any sanitizer report stops the program it is in, and so fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
quick=false
case "${1:-}" in
  --quick) quick=true ;;
  "") ;;
  *) echo "usage: scripts/test.sh [--quick]" >&2; exit 64 ;;
esac
if $quick; then "$root/scripts/install-deps.sh"; else "$root/scripts/install-deps.sh" fuzz; fi
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
. "$root/scripts/lib/ccache.sh"
configure() {  # build folder, extra CMake options...
  local build=$1
  shift
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVIK_WERROR=ON "${ccache_cmake[@]}" "$@" >/dev/null
}
# One line per step: its wall time, the processor time its programs took
# (user and system, both cores together) and the load average when it
# ended. The machine may be shared and other work stretches the wall time;
# the processor time stays. All the lines again at the end of a run that
# passed.
cpu_ticks() {  # this shell's finished children, user and system, in ticks
  local stat
  stat=$(</proc/$$/stat)
  stat=${stat##*) }
  read -r -a stat <<<"$stat"
  echo $((stat[13] + stat[14]))
}
ticks=$(getconf CLK_TCK)
timings=()
timed() {  # what, command...
  local what=$1 started=$SECONDS cpu line
  cpu=$(cpu_ticks)
  shift
  "$@"
  cpu=$((($(cpu_ticks) - cpu) / ticks))
  line=$(printf '%-44s %5d s  cpu %5d s  load %s' "$what" $((SECONDS - started)) "$cpu" \
    "$(cut -d' ' -f1-3 /proc/loadavg)")
  timings+=("$line")
  echo "[test] $line"
}
summary() {
  printf '[test] %s\n' "${timings[@]}"
  printf '[test] %-44s %5d s  cpu %5d s\n' "the whole run" "$SECONDS" "$(($(cpu_ticks) / ticks))"
}
SECONDS=0

native_build() {
  configure "$root/build-test"
  cmake --build "$root/build-test" -j"$(nproc)"
}
native_tests() { (cd "$root/build-test" && ctest --output-on-failure -j"$(nproc)"); }
timed "build: warnings as errors, everything" native_build
timed "tests: every test" native_tests
if $quick; then summary; exit 0; fi

# The real program through a private sound server and X server
# (scripts/sound-check.sh): 30 s of the show beside two spinning processes,
# all of it on two processors, as on a two-core machine kept busy. Fails on
# a gap of the program's own stream, not on one the server's own
# starvation caused (the script's comment gives the rule).
sound_busy() { "$root/scripts/sound-check.sh" --seconds 30 --busy 2 --cores 2 "$root/build-test"; }
timed "tests: sound through a server, busy" sound_busy

# The real program through a private PulseAudio and Xvfb: every picture
# change of 48 s of the show against the click of its row, the median
# within a frame and none early (scripts/sync-check.sh; about a minute).
timed "tests: picture against sound, 48 s" "$root/scripts/sync-check.sh" "$root/build-test"

# g++'s sanitizers on the core and its tests, the vector loops included
# (the clang run below takes the reference loops and everything else).
# Without debug information, which would double the build: a report still
# names the functions on its stack.
gcc_asan="$root/build-test-gcc-asan"
gcc_asan_build() {
  configure "$gcc_asan" -DTAVIK_SANITIZE=address,undefined -DTAVIK_PLATFORM=OFF -DTAVIK_BUILD_BENCH=OFF \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG"
  cmake --build "$gcc_asan" -j"$(nproc)" --target test_system test_screen test_polyfill test_engine3d test_assets test_music \
    test_shell
}
# Only those programs are built; CTest lists the others as not built.
gcc_asan_tests() { (cd "$gcc_asan" && ctest --output-on-failure -j"$(nproc)" -E '_NOT_BUILT$'); }
timed "build: g++ sanitizers, core and tests" gcc_asan_build
timed "tests: g++ sanitizers" gcc_asan_tests

asan="$root/build-test-asan"
asan_build() {
  CC=clang CXX=clang++ configure "$asan" -DTAVIK_SANITIZE=address,undefined -DTAVIK_REFERENCE_PATHS=ON \
    -DTAVIK_BUILD_BENCH=OFF
  cmake --build "$asan" -j"$(nproc)"
}
asan_tests() {
  (cd "$asan" && ctest --output-on-failure -j"$(nproc)" -E '^X11\.')
  # The real window under Xvfb: the X libraries SDL loads and unloads again
  # leave blocks that LeakSanitizer cannot trace to anyone (their library is
  # gone by the exit), so leaks alone are not looked for there.
  (cd "$asan" && ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=0 ctest --output-on-failure -R '^X11\.')
}
show=$(mktemp -d)
trap 'rm -rf "$show"' EXIT
asan_capture() {
  "$root/build-test/content/archive/tavik-resgen" "$show/Tavik.res" >/dev/null
  "$root/build-test/content/song/tavik-songgen" "$show/RirudIri.xm"
  "$asan/tools/capture/tavikcap" --dir "$show" --fps 2 --out "$show/normal"
  "$asan/tools/capture/tavikcap" --dir "$show" --fps 2 --out "$show/low-memory" --low-memory
}
timed "build: clang sanitizers, reference loops" asan_build
timed "tests: clang sanitizers" asan_tests
timed "capture: clang sanitizers, both modes" asan_capture

tsan="$root/build-test-tsan"
tsan_build() {
  CC=clang CXX=clang++ configure "$tsan" -DTAVIK_SANITIZE=thread -DTAVIK_BUILD_BENCH=OFF
  cmake --build "$tsan" -j"$(nproc)" --target test_platform_e2e test_platform_sound test_platform_sound_helper
}
# Only those two programs are built; CTest lists the others as not built.
tsan_tests() { (cd "$tsan" && ctest --output-on-failure -j"$(nproc)" -E '_NOT_BUILT$'); }
timed "build: thread sanitizer, program and sound" tsan_build
timed "tests: thread sanitizer" tsan_tests

timed "fuzz: build, every target 60 s" "$root/scripts/fuzz.sh" -j2 all 60

# The web build: the page in a headless chromium and the WebAssembly
# capture's frames against this native build's.
timed "web: build, browsers, frames" env TAVIK_NATIVE_BUILD="$root/build-test" "$root/scripts/web.sh" --test

# The Windows build: cross-built with MinGW-w64, tested under wine.
timed "windows: build, wine, frames" env TAVIK_NATIVE_BUILD="$root/build-test" "$root/scripts/windows.sh" --test

# The 64-bit ARM build: cross-built with Debian's aarch64 compiler against
# Debian's arm64 libraries, tested under qemu-user.
timed "arm64: build, qemu, frames, package" env TAVIK_NATIVE_BUILD="$root/build-test" "$root/scripts/arm64.sh" --ci

summary
