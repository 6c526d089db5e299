#!/usr/bin/env bash
# The show in a web browser: installs what it needs, builds the site into
# build-web/site/ and, on request, serves it or tests it.
#
#   scripts/web.sh            build the site
#   scripts/web.sh --serve    build, then serve it on http://127.0.0.1:8640/
#   scripts/web.sh --test     build, then run the browser tests (in chromium
#                             and Firefox) and the frame-identity test
#                             against the Linux capture
#   scripts/web.sh --bench [ARG...]
#                             build, then build the benchmark programs for
#                             Node.js and run each (with the ARGs, Google
#                             Benchmark's own: --benchmark_filter=...) on the
#                             site's show
#
# The toolchain is Debian's emscripten. libjpeg-turbo and libopenmpt (and
# zlib and libpng, for the Node.js capture's PNG files) come from Debian's
# source packages (a deb-src entry for this release is added), fetched into
# build-web/src/ and compiled for WebAssembly here; nothing is fetched from
# anywhere else. The compiled libraries (the slow part) are kept in
# ~/.cache/tavik-web (TAVIK_WEB_CACHE names another folder) under a key of
# their versions and of how they are built, so another clone on the same
# machine takes them as they are.
#
# TAVIK_NATIVE_BUILD names a native build folder to take the generators and
# tavikcap from (scripts/test.sh hands over its own); by default they are
# built in build-web/native/. TAVIK_WEB_EVERY says which captured frames the
# frame-identity test compares (every 25th by default; 1 for all).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build-web"
mode=build
case "${1:-}" in
  "") ;;
  --serve) mode=serve ;;
  --test) mode=test ;;
  --bench) mode=bench; shift ;;
  *) echo "usage: scripts/web.sh [--serve|--test|--bench [ARG...]]" >&2; exit 64 ;;
esac
jobs=$(nproc)

step() { printf '[web] %s\n' "$*" >&2; }

# ---- Debian packages ---------------------------------------------------------

. "$root/scripts/lib/debian.sh"
. "$root/scripts/lib/libraries.sh"
. "$root/scripts/lib/ccache.sh"
"$root/scripts/install-deps.sh"
# dpkg-dev unpacks source packages.
web_packages=(emscripten dpkg-dev)
# fonts-wine holds a metric-compatible Tahoma, the font a Windows browser
# sets the page's forms in; the tests measure the texts with it too.
[ $mode = test ] && web_packages+=(chromium firefox-esr fonts-wine)
# Where the toolchain or the browser cannot be installed, the tests are
# skipped rather than failed; building the site needs them.
if ! install_packages "${web_packages[@]}"; then
  [ $mode = test ] || exit 1
  echo "web tests skipped: cannot install ${web_packages[*]}" >&2
  exit 0
fi

# ---- Library sources, from Debian ---------------------------------------------

# The source packages of the libraries. zlib and libpng write the Node.js
# capture's PNG files.
sources=(libjpeg-turbo:libjpeg62-turbo libopenmpt:libopenmpt0 zlib:zlib1g libpng1.6:libpng16-16)
fetch_sources "$out/src" "${sources[@]}"

# ---- The libraries, compiled for WebAssembly -----------------------------------

# Debian's emscripten runs its JavaScript tools with the first node on the
# PATH, which may not be Debian's own and then does not know the folder of
# Debian's Node.js modules (acorn and others).
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
# Exceptions (libopenmpt's) and setjmp (libpng's, and our JPEG and PNG
# glue's) in emscripten's JavaScript form, in every object alike, as the
# programs that link them are built.
lib_cflags="-O2 -fexceptions"
lib_cc=emcc lib_cxx=em++ lib_ar=emar
# The compiled libraries are named by every library's version and this
# section's commands.
cache="${TAVIK_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tavik-web}"
libs_key=$( (for p in "${sources[@]}"; do cat "$out/src/${p%%:*}.fetched"; done
             section_commands "$root/scripts/web.sh") | libraries_key)
sysroot="$cache/$libs_key"

# build_lib KIND PACKAGE SOURCE OPTIONS...: builds a library by its own
# build system (KIND cmake; jpeg, the same for libjpeg-turbo's library
# alone, since its install step wants its command-line programs too, each a
# slow WebAssembly link; configure, zlib's configure script, which only
# builds in its own folder) in build-web/libs/PACKAGE and installs it into
# the sysroot.
build_lib() {
  local kind=$1 package=$2 src=$3
  shift 3
  local work="$out/libs/$package" started=$SECONDS
  step "building $package for WebAssembly"
  rm -rf "$work" && mkdir -p "$work" "$sysroot/lib" "$sysroot/include"
  case $kind in
    cmake | jpeg)
      emcmake cmake -S "$src" -B "$work" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$sysroot" \
        -DCMAKE_C_FLAGS="$lib_cflags" -DCMAKE_CXX_FLAGS="$lib_cflags" "$@" >"$work.log" 2>&1
      ;;
    configure)
      cp -a "$src/." "$work/" &&
      (cd "$work" && CFLAGS="$lib_cflags" emconfigure ./configure \
        --prefix="$sysroot" "$@" && emmake make -j"$jobs" && emmake make install) >"$work.log" 2>&1
      ;;
  esac &&
  case $kind in
    cmake) cmake --build "$work" -j"$jobs" >>"$work.log" 2>&1 && cmake --install "$work" >>"$work.log" 2>&1 ;;
    jpeg)
      cmake --build "$work" -j"$jobs" --target jpeg-static >>"$work.log" 2>&1 &&
        cp "$work/libjpeg.a" "$sysroot/lib/" &&
        cp "$work/jconfig.h" "$src/jpeglib.h" "$src/jmorecfg.h" "$src/jerror.h" "$sysroot/include/"
      ;;
  esac || { tail -n 30 "$work.log" >&2; exit 1; }
  step "built $package in $((SECONDS - started)) s"
}

build_libraries() {
  rm -rf "$out/libs" && mkdir -p "$out/libs"
  # CMake's type-size probe misreads emscripten's objects (it finds
  # size_t 9 bytes wide), so the sizes of WebAssembly's 32-bit targets
  # are given.
  build_lib jpeg libjpeg-turbo "$(source_folder "$out/src" libjpeg-turbo)" \
    -DSIZE_T=4 -DHAVE_SIZE_T=TRUE -DUNSIGNED_LONG=4 -DHAVE_UNSIGNED_LONG=TRUE \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
  build_lib configure zlib "$(source_folder "$out/src" zlib)" --static
  build_lib cmake libpng1.6 "$(source_folder "$out/src" libpng1.6)" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF -DPNG_HARDWARE_OPTIMIZATIONS=OFF \
    -DZLIB_LIBRARY="$sysroot/lib/libz.a" -DZLIB_INCLUDE_DIR="$sysroot/include"
  build_openmpt "$(source_folder "$out/src" libopenmpt)" "$(cat "$out/src/libopenmpt.fetched")" "" \
    -fvisibility=hidden
}
cached_libraries "$sysroot" "the libraries" build_libraries

# ---- The native generators and capture ----------------------------------------

native_tools "$out/native"

# ---- The program for the page and the capture for Node.js -----------------------

step "building the WebAssembly programs"
# The libraries' exceptions, and WebAssembly's 128-bit vectors: emscripten
# turns the SSE2 intrinsics of the pixel loops into them one for one.
wasm_flags="-fexceptions -msimd128 -msse2"
# The core finds the libraries in the sysroot as it finds them on Linux
# (find_package and pkg-config).
PKG_CONFIG_LIBDIR="$sysroot/lib/pkgconfig" PKG_CONFIG_PATH="" emcmake cmake -S "$root" -B "$out/wasm" -DCMAKE_BUILD_TYPE=Release \
  -DTAVIK_PLATFORM=OFF -DTAVIK_BUILD_TESTS=OFF -DTAVIK_BUILD_BENCH=OFF \
  -DCMAKE_FIND_ROOT_PATH="$sysroot" -DCMAKE_C_FLAGS="$wasm_flags" -DCMAKE_CXX_FLAGS="$wasm_flags" \
  >"$out/wasm.log" 2>&1 || { tail -n 20 "$out/wasm.log" >&2; exit 1; }
cmake --build "$out/wasm" -j"$jobs" --target tavik-web tavikcap-web >>"$out/wasm.log" 2>&1 ||
  { grep -E 'error|warning' "$out/wasm.log" | head -n 20 >&2; exit 1; }

# ---- The site ------------------------------------------------------------------

# The page, its worker, worklet and keeper, the program, the show's files,
# the icons (the manifest's, and the small ones favicon.ico packs), then
# the program's facts written into the page (asked of the program itself,
# in Node.js), the keeper sealed with the build's name and files, and a
# gzipped copy beside each file that gains from one. A fresh folder each
# time: the keeper keeps whatever the folder holds.
site="$out/site"
rm -rf "$site"
mkdir -p "$site"
cp "$root"/web/{index.html,page.css,page.js,program.js,speaker.js,keeper.js,tavik.webmanifest} \
  "$out/wasm/web/tavik.js" "$out/wasm/web/tavik.wasm" "$site/"
cp "$out/wasm/web/tavikcap.js" "$out/wasm/web/tavikcap.wasm" "$out/"
"$native/content/song/tavik-songgen" "$site/RirudIri.xm" >/dev/null
"$native/content/archive/tavik-resgen" "$site/Tavik.res" >/dev/null
for size in 16 32 48 192 512; do
  "$native/content/archive/tavik-resgen" --icon $size "$site/icon-$size.png" >/dev/null
done
node "$root/web/finish-site.js" "$site" >/dev/null
step "the site is in $site ($(du -sh "$site" | cut -f1))"

case $mode in
  serve)
    exec node "$root/web/serve.js" "$site" "${TAVIK_WEB_PORT:-8640}"
    ;;
  test)
    # puppeteer-core from npm, exactly as locked; it drives Debian's
    # chromium and firefox-esr and downloads no browser of its own.
    tests="$out/test-node"
    mkdir -p "$tests"
    if ! cmp -s "$root/web/test/package-lock.json" "$tests/package-lock.json"; then
      cp "$root/web/test/package.json" "$root/web/test/package-lock.json" "$tests/"
      (cd "$tests" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund >/dev/null)
    fi
    # The screenshots of the menu and the gauge go to build-web/shots/.
    TAVIK_SITE="$site" TAVIK_WEBCAP="$out/tavikcap.js" TAVIK_NATIVECAP="$native/tools/capture/tavikcap" \
      TAVIK_SHOTS="$out/shots" \
      NODE_PATH="$tests/node_modules" node --test --test-concurrency=1 "$root"/web/test/*.test.js
    ;;
  bench)
    # ---- The benchmarks for Node.js ---------------------------------------------
    #
    # Google Benchmark from Debian's source package, compiled for WebAssembly
    # and kept in the cache beside the other libraries but under a key of
    # its own (its version and this section), so that adding or changing it
    # never rebuilds the others. The benchmark programs are the native ones
    # in a tree of their own (build-web/bench), configured as the page's
    # program is; they read the show the site holds.
    fetch_sources "$out/src" benchmark:libbenchmark-dev
    bench_version=$(cat "$out/src/benchmark.fetched")
    bench_key=$( (echo "$bench_version" "$lib_cflags"
                  declare -f build_lib
                  sed -n '/^    # ---- The benchmarks for Node.js/,/^    step "building the benchmark programs/p' \
                    "$root/scripts/web.sh") | libraries_key)
    bench_sysroot="$cache/benchmark-$bench_key"
    bench_upstream=${bench_version#*:}
    # The version is given as Debian's build gives it (the library would
    # ask git for it).
    cached_libraries "$bench_sysroot" "Google Benchmark" \
      build_lib cmake benchmark "$(source_folder "$out/src" benchmark)" -DGIT_VERSION="${bench_upstream%-*}" \
        -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF -DBENCHMARK_ENABLE_WERROR=OFF \
        -DBENCHMARK_ENABLE_LTO=OFF -DBENCHMARK_ENABLE_INSTALL=ON -DBENCHMARK_INSTALL_DOCS=OFF \
        -DBUILD_SHARED_LIBS=OFF -DHAVE_STD_REGEX=ON -DHAVE_STEADY_CLOCK=ON

    step "building the benchmark programs for Node.js"
    PKG_CONFIG_LIBDIR="$sysroot/lib/pkgconfig" PKG_CONFIG_PATH="" emcmake cmake -S "$root" -B "$out/bench" \
      -DCMAKE_BUILD_TYPE=Release -DTAVIK_PLATFORM=OFF -DTAVIK_BUILD_TESTS=OFF -DTAVIK_BUILD_BENCH=ON \
      -DCMAKE_FIND_ROOT_PATH="$sysroot;$bench_sysroot" -DCMAKE_C_FLAGS="$wasm_flags" -DCMAKE_CXX_FLAGS="$wasm_flags" \
      >"$out/bench.log" 2>&1 || { tail -n 20 "$out/bench.log" >&2; exit 1; }
    bench_programs=(screen/bench_screen engine3d/bench_engine3d assets/bench_assets shell/bench_scenes)
    cmake --build "$out/bench" -j"$jobs" --target "${bench_programs[@]##*/}" >>"$out/bench.log" 2>&1 ||
      { grep -E 'error|warning' "$out/bench.log" | head -n 20 >&2; exit 1; }
    for program in "${bench_programs[@]}"; do
      step "running ${program##*/} on Node.js"
      TAVIK_BENCH_SHOW="$site" node "$out/bench/bench/$program.js" "$@"
    done
    ;;
esac
