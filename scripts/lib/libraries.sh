# Shared by the scripts that compile libraries from Debian's source packages
# for another system (scripts/web.sh, scripts/windows.sh): the cache the
# compiled libraries are kept in, and the library builds they make alike.
# Sourced after scripts/lib/debian.sh; the caller sets $root, $out (its
# build folder), $jobs and step(), and, for the builds, lib_cc, lib_cxx and
# lib_ar (its C and C++ compilers and archiver), lib_cflags and $sysroot.

# libraries_key: a short key of what is read (the caller's versions and
# commands) and of this file's commands (not its comments), which name a
# build of the libraries.
libraries_key() {
  { cat; grep -v '^[[:space:]]*#' "$root/scripts/lib/libraries.sh"; } | sha256sum | cut -c1-16
}

# section_commands SCRIPT: the commands (not the comments) of SCRIPT's
# section that builds the libraries, from its "# ---- The libraries" heading
# to its "# ---- The native" one: a change there builds them again.
section_commands() {
  sed -n '/^# ---- The libraries/,/^# ---- The native/p' "$1" | grep -v '^[[:space:]]*#'
}

# cached_libraries SYSROOT WHAT COMMAND...: COMMAND installs libraries into
# SYSROOT (a folder of the cache named by a key); it runs unless a finished
# build is there already. The libraries live outside the work tree, so that
# a fresh clone on the same machine (CI's) takes them instead of building
# them again, and they are installed there directly, so that the paths
# their pkg-config and CMake files name stay true. One build of a key at a
# time, whichever clone runs it; a build that stopped half-way has no
# "complete" mark and is made again.
cached_libraries() {
  local sysroot=$1 what=$2 started=$SECONDS
  shift 2
  mkdir -p "$(dirname "$sysroot")"
  exec 9>"$sysroot.lock"
  flock 9
  if [ ! -f "$sysroot/complete" ]; then
    rm -rf "$sysroot"
    mkdir -p "$sysroot/lib/pkgconfig" "$sysroot/include"
    "$@"
    touch "$sysroot/complete"
    step "built $what in $((SECONDS - started)) s"
  fi
  exec 9>&-
}

# compile_sources NAME PACKAGE_FOLDER LANG FLAGS...: every file named in
# $out/libs/NAME/sources (relative to PACKAGE_FOLDER), in LANG (c or c++),
# compiled with FLAGS into libNAME.a in the sysroot, $jobs at a time.
compile_sources() {
  local name=$1 dir=$2 lang=$3 work="$out/libs/$1" compiler=$lib_cc
  shift 3
  [ "$lang" = c++ ] && compiler=$lib_cxx
  (cd "$work" && sed 's|/[^/]*$||' sources | sort -u | xargs mkdir -p &&
    xargs -P"$jobs" -I{} $compiler $lib_cflags "$@" -c "$dir/{}" -o "{}.o" <sources &&
    sed 's/$/.o/' sources | xargs $lib_ar rcs "$sysroot/lib/lib$name.a") >"$work.log" 2>&1 ||
    { tail -n 30 "$work.log" >&2; exit 1; }
}

# write_pc NAME VERSION CFLAGS LIBS: a pkg-config file for a library the
# sysroot holds.
write_pc() {
  cat >"$sysroot/lib/pkgconfig/$1.pc" <<PC
prefix=$sysroot
Name: $1
Description: $1, built by ${0##*/}
Version: $2
Cflags: $3
Libs: $4
PC
}

# build_openmpt SOURCE VERSION LIBS FLAGS...: libopenmpt's library sources
# alone, compiled with FLAGS straight from the list its Makefile.am keeps
# (its configure script would build more than a program needs, and takes
# minutes under emscripten): no player, no examples or tests, no
# compressed-sample decoders, no archive support. Installs libopenmpt.a,
# its public headers and a pkg-config file whose Libs add LIBS (the system
# libraries it calls).
build_openmpt() {
  local src=$1 version=$2 libs=$3 started=$SECONDS
  shift 3
  step "building libopenmpt"
  rm -rf "$out/libs/openmpt" && mkdir -p "$out/libs/openmpt" "$sysroot/include/libopenmpt"
  sed -nE 's/^(MPT_FILES_[A-Z_]+|libopenmpt_la_SOURCES) \+= (.*\.cpp)$/\2/p' "$src/Makefile.am" \
    >"$out/libs/openmpt/sources"
  compile_sources openmpt "$src" c++ -std=c++17 -DLIBOPENMPT_BUILD \
    -I"$src" -I"$src/src" -I"$src/common" -I"$src/build/svn_version" "$@"
  cp "$src"/libopenmpt/libopenmpt{.h,.hpp,_config.h,_version.h,_ext.h,_ext.hpp} \
    "$src"/libopenmpt/libopenmpt_stream_callbacks_{buffer,fd,file}.h "$sysroot/include/libopenmpt/"
  write_pc libopenmpt "${version%%-*}" "-I\${prefix}/include" "-L\${prefix}/lib -lopenmpt${libs:+ $libs}"
  step "built libopenmpt in $((SECONDS - started)) s"
}
