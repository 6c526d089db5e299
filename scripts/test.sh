#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and
# runs every test headless; then builds the tests once more on the plain
# reference pixel loops and runs them again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
run() {  # build folder, extra CMake options...
  local build=$1
  shift
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVIK_WERROR=ON "$@" >/dev/null
  cmake --build "$build" -j"$(nproc)"
  (cd "$build" && ctest --output-on-failure -j"$(nproc)")
}
run "$root/build-test"
run "$root/build-test-reference" -DTAVIK_REFERENCE_PATHS=ON -DTAVIK_BUILD_BENCH=OFF
# The web build: the page in a headless chromium and the WebAssembly
# capture's frames against this native build's.
TAVIK_NATIVE_BUILD="$root/build-test" "$root/scripts/web.sh" --test
