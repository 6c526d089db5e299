#!/usr/bin/env bash
# Fuzzes the code that reads what the show takes from outside, with
# libFuzzer under AddressSanitizer and UndefinedBehaviorSanitizer (clang).
#
#   scripts/fuzz.sh [-jN] TARGET SECONDS
#                                    builds what it needs and runs TARGET for
#                                    SECONDS (`all`: every target in turn, or
#                                    N at a time with -jN); 0 seconds runs
#                                    each corpus input once
#   scripts/fuzz.sh --list           names the targets
#   scripts/fuzz.sh --keep TARGET    folds what the runs found into the
#                                    repository's corpus, minimised
#
# A run starts from the repository's corpus (fuzz/corpus/), from inputs cut
# out of the default archive and song (made anew in build-fuzz/seeds/) and
# from what earlier runs found (build-fuzz/corpus/). It prints one line of
# figures per target and exits 1 when a target finds anything: a crash, a
# sanitizer report, a leak, a broken check of the target, or an input slower
# than its target allows (25 seconds, 120 for an object). The input and the
# run's log are kept in build-fuzz/findings/TARGET/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"

# name, corpus folder, longest input while fuzzing, longest input kept in the
# repository, seconds one input may take. The archive targets share one
# corpus; the kept inputs stay small, since the seeds bring the large ones
# back on every run. An object may legitimately take long: each face can
# cover the whole screen (the default object's body is 16,132 bytes).
declare -a names=()
declare -A corpus_of=() max_len_of=() keep_len_of=() timeout_of=()
while read -r name corpus max_len keep_len timeout; do
  names+=("$name")
  corpus_of[$name]=$corpus max_len_of[$name]=$max_len keep_len_of[$name]=$keep_len timeout_of[$name]=$timeout
done <<'TABLE'
archive         archive   524288   16384  25
archive-lowmem  archive   524288   16384  25
dotframe        dotframe  9000     9000   25
v3d             v3d       16384    4096   120
jpeg            jpeg      65536    16384  25
song            song      1048576  16384  25
TABLE

usage() {
  echo "usage: scripts/fuzz.sh [-jN] TARGET|all SECONDS | --list | --keep TARGET|all" >&2
  exit 2
}

# The targets named by $1: one, or every one for `all`.
chosen() {
  if [ "$1" = all ]; then
    echo "${names[@]}"
  elif [ -n "${corpus_of[$1]:-}" ]; then
    echo "$1"
  else
    echo "fuzz.sh: no target '$1' (scripts/fuzz.sh --list names them)" >&2
    exit 2
  fi
}

build_targets() {
  "$root/scripts/install-deps.sh" fuzz
  if ! grep -qs '^TAVIK_FUZZ:BOOL=ON' "$build/CMakeCache.txt"; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVIK_FUZZ=ON \
      -DTAVIK_BUILD_TESTS=OFF -DTAVIK_BUILD_BENCH=OFF >/dev/null
  fi
  local programs=() name
  for name in "${names[@]}"; do programs+=("fuzz-$name"); done
  cmake --build "$build" -j"$(nproc)" --target "${programs[@]}" tavik-fuzz-seeds tavik-resgen tavik-songgen
  mkdir -p "$build/findings"
}

# The starting inputs, made again whenever a program that makes them changed.
make_seeds() {
  local stamp="$build/seeds/.made"
  local makers=("$build/fuzz/tavik-fuzz-seeds" "$build/content/archive/tavik-resgen" "$build/content/song/tavik-songgen")
  if [ -f "$stamp" ] && [ -z "$(find "${makers[@]}" -newer "$stamp")" ]; then return; fi
  rm -rf "$build/seeds" "$build/seeds-source"
  mkdir -p "$build/seeds-source"
  "$build/content/archive/tavik-resgen" "$build/seeds-source/Tavik.res" >/dev/null
  "$build/content/song/tavik-songgen" "$build/seeds-source/RirudIri.xm"
  "$build/fuzz/tavik-fuzz-seeds" "$build/seeds-source/Tavik.res" "$build/seeds-source/RirudIri.xm" "$build/seeds"
  touch "$stamp"
}

run_target() {
  local name=$1 seconds=$2
  local corpus=${corpus_of[$name]}
  local work="$build/corpus/$name" findings="$build/findings/$name"
  mkdir -p "$work" "$findings" "$root/fuzz/corpus/$corpus"
  local log="$findings/last-run.log"
  local args=(-max_len="${max_len_of[$name]}" -timeout="${timeout_of[$name]}" -print_final_stats=1 -artifact_prefix="$findings/")
  [ -f "$root/fuzz/dict/$corpus.dict" ] && args+=(-dict="$root/fuzz/dict/$corpus.dict")
  if [ "$seconds" -eq 0 ]; then args+=(-runs=0); else args+=(-max_total_time="$seconds"); fi
  local rc=0
  touch "$findings/.started"
  SDL_AUDIODRIVER=dummy UBSAN_OPTIONS=print_stacktrace=1 \
    "$build/fuzz/fuzz-$name" "${args[@]}" "$work" "$root/fuzz/corpus/$corpus" "$build/seeds/$corpus" \
    >"$log" 2>&1 || rc=$?
  local runs per_second edges
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  per_second=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  edges=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  if [ "$rc" -eq 0 ]; then
    printf '%-15s %10s runs %7s/s %6s edges  no finding\n' "$name" "${runs:-?}" "${per_second:-?}" "${edges:-?}"
  else
    printf '%-15s FINDING (exit %d), log: %s\n' "$name" "$rc" "$log"
    grep -E '^==[0-9]+==ERROR|^SUMMARY|^tavik fuzz:|runtime error' "$log" | head -5 || true
    find "$findings" -type f -newer "$findings/.started" ! -name last-run.log | sed 's/^/  input: /'
  fi
  return "$rc"
}

# Minimises the repository's corpus folder of a target together with what
# the runs of every target sharing that folder found. Each merge adds only
# inputs that reach something the inputs before them did not.
keep_corpus() {
  local corpus=${corpus_of[$1]} keep_len=${keep_len_of[$1]} name fresh
  local kept="$root/fuzz/corpus/$corpus"
  fresh=$(mktemp -d)
  mkdir -p "$kept"
  for name in "${names[@]}"; do
    [ "${corpus_of[$name]}" = "$corpus" ] || continue
    mkdir -p "$build/corpus/$name"
    "$build/fuzz/fuzz-$name" -merge=1 -use_counters=0 -max_len="$keep_len" "$fresh" "$kept" "$build/corpus/$name" \
      >"$build/findings/keep-$name.log" 2>&1
  done
  rm -rf "$kept"
  mv "$fresh" "$kept"
  chmod 755 "$kept"
  echo "fuzz/corpus/$corpus: $(find "$kept" -type f | wc -l) inputs, $(find "$kept" -type f -exec cat {} + | wc -c) bytes"
}

[ $# -ge 1 ] || usage
case "$1" in
  --list)
    printf '%s\n' "${names[@]}"
    ;;
  --keep)
    [ $# -eq 2 ] || usage
    targets=$(chosen "$2")
    build_targets
    declare -A done_corpus=()
    for name in $targets; do
      [ -z "${done_corpus[${corpus_of[$name]}]:-}" ] || continue
      done_corpus[${corpus_of[$name]}]=1
      keep_corpus "$name"
    done
    ;;
  *)
    jobs=1
    if [[ "$1" =~ ^-j([1-9][0-9]*)$ ]]; then
      jobs=${BASH_REMATCH[1]}
      shift
    fi
    [ $# -eq 2 ] && [[ "$2" =~ ^[0-9]+$ ]] || usage
    targets=$(chosen "$1")
    build_targets
    make_seeds
    failed=0
    if [ "$jobs" -eq 1 ]; then
      for name in $targets; do
        run_target "$name" "$2" || failed=1
      done
    else
      # Each target's lines are held back and printed in the table's order
      # once all have run, so parallel runs do not interleave them. Targets
      # sharing a corpus folder write only to their own build-fuzz/corpus/.
      lines=$(mktemp -d)
      running=0
      for name in $targets; do
        if [ "$running" -ge "$jobs" ]; then
          wait -n || failed=1
          running=$((running - 1))
        fi
        run_target "$name" "$2" >"$lines/$name" &
        running=$((running + 1))
      done
      while [ "$running" -gt 0 ]; do
        wait -n || failed=1
        running=$((running - 1))
      done
      for name in $targets; do cat "$lines/$name"; done
      rm -rf "$lines"
    fi
    exit "$failed"
    ;;
esac
