#!/usr/bin/env bash
# The arm64 programs as a person meets them, under qemu on a virtual X
# server (scripts/arm64.sh --test runs this):
# - tavik answered through its start menu plays in a window and Escape ends
#   it with exit code 0;
# - a truncated archive gives the archive's message (on standard error and
#   in the error box) and exit code 2;
# - tavikcap replays the x86 capture's timeline of the whole show into the
#   very PNG files the x86 capture writes, in both modes (every
#   TAVIK_ARM_EVERY-th frame, 25 by default; 1 for all);
# - given the Debian package, its files unpacked (not installed: this
#   machine cannot start an arm64 system) play the show they carry, started
#   from another folder with no arguments and the menu answered with Return.
#
#   programs.sh BUILD SHOW NATIVE_TAVIKCAP QEMU [DEB]
set -uo pipefail
build=$(realpath "$1") show=$(realpath "$2") native_cap=$(realpath "$3") qemu=$(realpath "$4")
deb=${5:+$(realpath "$5")}
every=${TAVIK_ARM_EVERY:-25}
tavik="$build/platform/tavik"
work=$(mktemp -d)
xvfb=""
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")" SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=x11

passed=0
failed=0
# check NAME COMMAND...: one test, its outcome counted and told.
check() {
  local name=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
    echo "ok - $name"
  else
    failed=$((failed + 1))
    echo "FAILED - $name"
  fi
}

# start_tavik FOLDER ARGS...: tavik started in FOLDER under qemu, in the
# background (its pid in $pid, its output in $work/out and $work/err).
start_tavik() {
  local folder=$1
  shift
  (cd "$folder" && exec "$qemu" "$tavik" "$@") >"$work/out" 2>"$work/err" &
  pid=$!
}

# finish_tavik: waits (two minutes at most: qemu is slow) for the program;
# its exit code.
finish_tavik() {
  local tenths
  for tenths in $(seq 1200); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$pid" 2>/dev/null
  wait "$pid"
}

# answer_menu KEYS...: waits for the start menu and types KEYS into it.
answer_menu() {
  local menu
  menu=$(timeout 120 xdotool search --sync --onlyvisible --name '^Tavik$' | head -n 1)
  [ -n "$menu" ] || { echo "no start menu" >&2; return 1; }
  xdotool windowfocus --sync "$menu" 2>/dev/null
  xdotool mousemove --window "$menu" 5 5
  xdotool key --delay 100 "$@"
}

# end_show: waits for the show's window (at least 640 x 480) and gives it
# Escape; false when none opened.
end_show() {
  local w size tenths
  for tenths in $(seq 1200); do
    for w in $(xdotool search --onlyvisible --name '^Tavik$' 2>/dev/null); do
      size=$(xdotool getwindowgeometry "$w" 2>/dev/null | awk '/Geometry/ {print $2}')
      if [ "${size%x*}" -ge 640 ] 2>/dev/null && [ "${size#*x}" -ge 480 ]; then
        # A few frames of the show before it is ended.
        sleep 3
        xdotool windowfocus --sync "$w" 2>/dev/null
        xdotool key --window "$w" Escape
        xdotool key Escape
        return 0
      fi
    done
    sleep 0.1
  done
  echo "no show window" >&2
  return 1
}

plays_through_its_menu() {
  start_tavik "$show"
  answer_menu Down Return && end_show
  local code
  finish_tavik
  code=$?
  [ "$code" -eq 0 ] || { echo "exit code $code" >&2; cat "$work/err" >&2; return 1; }
}

# The archive cut off in the middle: the message names the archive or the
# record that could not be read, with its error number, in a box that
# Return closes.
truncated_archive_message() {
  local code box
  mkdir -p "$work/truncated"
  head -c "$(($(stat -c %s "$show/Tavik.res") / 2))" "$show/Tavik.res" >"$work/truncated/Tavik.res"
  cp "$show/RirudIri.xm" "$work/truncated/"
  start_tavik "$work" --window --dir "$work/truncated"
  box=$(timeout 120 xdotool search --sync --onlyvisible --name '^Error$' | head -n 1)
  [ -n "$box" ] && xdotool windowfocus --sync "$box" 2>/dev/null && xdotool key --window "$box" Return
  finish_tavik
  code=$?
  echo "the message: $(cat "$work/err")"
  [ -n "$box" ] && [ "$code" -eq 2 ] && grep -qE '^Resource (file \(Tavik\.res\) open|\([A-Za-z ]+\) load) error: [0-9]+$' "$work/err" ||
    { echo "exit code $code, box ${box:-none}, standard error:" >&2; cat "$work/err" >&2; return 1; }
}

# same_frames MODE: both captures of one timeline, compared file by file.
timeline="$work/show.timeline"
same_frames() {
  local extra=() which n differ
  [ "$1" = low-memory ] && extra=(--low-memory)
  "$native_cap" --timeline "$timeline" --out "$work/x86-$1" --dir "$show" --every "$every" "${extra[@]}" \
    2>/dev/null || return 1
  SDL_VIDEODRIVER=dummy "$qemu" "$build/tools/capture/tavikcap" --timeline "$timeline" --out "$work/arm64-$1" \
    --dir "$show" --every "$every" "${extra[@]}" 2>/dev/null || return 1
  n=$(ls "$work/x86-$1" | wc -l)
  differ=0
  for which in "$work/x86-$1"/*.png; do
    cmp -s "$which" "$work/arm64-$1/$(basename "$which")" || differ=$((differ + 1))
  done
  echo "$1: $n frames of the x86 capture, $(ls "$work/arm64-$1" | wc -l) of the arm64 one, $differ differ"
  [ "$n" -gt 0 ] && [ "$differ" -eq 0 ] && [ "$(ls "$work/arm64-$1" | wc -l)" -eq "$n" ]
}

package_plays_its_show() {
  local unpacked="$work/package" code
  mkdir -p "$work/elsewhere"
  dpkg-deb -x "$deb" "$unpacked" || return 1
  tavik="$unpacked/usr/bin/tavik"
  start_tavik "$work/elsewhere"
  tavik="$build/platform/tavik"
  answer_menu Return && end_show
  finish_tavik
  code=$?
  [ "$code" -eq 0 ] || { echo "exit code $code" >&2; cat "$work/err" >&2; return 1; }
}

check "tavik: the menu, Return, the show in a window, Escape, exit 0" plays_through_its_menu
check "tavik: a truncated archive: the archive's message and exit 2" truncated_archive_message
"$native_cap" --fps 5 --out "$work/fps" --dir "$show" --from 34 --save-timeline "$timeline" 2>/dev/null
check "tavikcap: the x86 capture's frames, normal mode" same_frames normal
check "tavikcap: the x86 capture's frames, low-memory mode" same_frames low-memory

[ -n "$deb" ] && check "the package's files, unpacked, play their own show" package_plays_its_show

echo "arm64: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
