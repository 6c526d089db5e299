#!/usr/bin/env bash
# Installs what is missing, builds, writes the default song and archive into
# show/ and plays the show there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DTAVIK_BUILD_TESTS=OFF -DTAVIK_BUILD_BENCH=OFF >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target tavik tavik-songgen tavik-resgen tavikres tavikcap
mkdir -p "$root/show"
"$root/build/content/song/tavik-songgen" "$root/show/RirudIri.xm"
"$root/build/content/archive/tavik-resgen" "$root/show/Tavik.res"
cd "$root/show"
exec "$root/build/platform/tavik"
