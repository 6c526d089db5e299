# The compiler cache of the native builds and of the WebAssembly programs:
# ccache, in ~/.cache/tavik-ccache (TAVIK_CCACHE names another folder),
# outside the work tree, so that another clone on the same machine (CI's)
# compiles only what changed. ccache keys each object by the compiler, its
# options and the preprocessed source, so the builds of every compiler,
# sanitizer and clone share the one folder; the least used objects go once
# it holds CCACHE_MAXSIZE. Sourced after $root is set; exports what ccache
# reads and sets ccache_cmake to the CMake options that put it in front of
# the compilers.

export CCACHE_DIR="${TAVIK_CCACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tavik-ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-4G}"
# Paths under the clone are hashed relative to it, and the debug
# information names the clone's folder as "." (ccache hashes the working
# folder as mapped), so another clone's objects serve.
export CCACHE_BASEDIR="$root"
ccache_cmake=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
  "-DCMAKE_C_FLAGS=-fdebug-prefix-map=$root=." "-DCMAKE_CXX_FLAGS=-fdebug-prefix-map=$root=.")
# emcc runs clang through ccache.
export EM_COMPILER_WRAPPER=ccache
