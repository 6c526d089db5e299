#!/usr/bin/env bash
# The arm64 programs as a person meets them, under qemu on a virtual X
# server (scripts/arm64.sh --test runs this):
# - tavik answered through its start menu plays in a window and Escape ends
#   it with exit code 0;
# - a truncated archive gives the archive's message (on standard error, and
#   in the error box where the X server can draw one) and exit code 2;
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
# qemu runs the program several times slower than the processor would.
xprograms_wait=120
. "$(dirname "$0")/../lib/xprograms.sh"
trap 'stop_x; rm -rf "$work"' EXIT
start_x
export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=x11

# start_tavik FOLDER ARGS...: tavik started in FOLDER under qemu, in the
# background (its pid in $pid, its output in $work/out and $work/err).
start_tavik() {
  local folder=$1
  shift
  (cd "$folder" && exec "$qemu" "$tavik" "$@") >"$work/out" 2>"$work/err" &
  pid=$!
}

# The archive cut off in the middle: the message on standard error names
# the archive or the record that could not be read (with its error number;
# a picture's has none), and the program ends with exit code 2. SDL's box
# for it is drawn with the X server's core fonts: on a server without them
# (Xvfb with no xfonts-base) SDL gives up on the box and the program ends
# at once; where the box shows, Return closes it. xdotool's search does not
# list that box, X's own window tree does.
truncated_archive_message() {
  local code box=""
  mkdir -p "$work/truncated"
  head -c "$(($(stat -c %s "$show/Tavik.res") / 2))" "$show/Tavik.res" >"$work/truncated/Tavik.res"
  cp "$show/RirudIri.xm" "$work/truncated/"
  start_tavik "$work" --window --dir "$work/truncated"
  for _ in $(seq $((xprograms_wait * 10))); do
    box=$(xwininfo -root -children 2>/dev/null | awk '$2 == "\"Error\":" { print $1; exit }')
    [ -n "$box" ] || ! kill -0 "$pid" 2>/dev/null && break
    sleep 0.1
  done
  if [ -n "$box" ]; then
    xdotool windowfocus --sync "$box" 2>/dev/null
    xdotool key --window "$box" Return
    xdotool key Return
  fi
  finish_tavik
  code=$?
  echo "the message: $(cat "$work/err")${box:+ (in a box)}"
  [ "$code" -eq 2 ] &&
    grep -qE '^Resource (file \(Tavik\.res\) open error: [0-9]+|\(jpeg\) load error|\([A-Za-z ]+\) load error: [0-9]+)$' "$work/err" ||
    { echo "exit code $code, box ${box:-none}, standard error:" >&2; cat "$work/err" >&2; return 1; }
}

# same_frames MODE: both captures of one timeline, compared file by file.
timeline="$work/show.timeline"
same_frames() {
  local extra=()
  [ "$1" = low-memory ] && extra=(--low-memory)
  "$native_cap" --timeline "$timeline" --out "$work/x86-$1" --dir "$show" --every "$every" "${extra[@]}" \
    2>/dev/null || return 1
  SDL_VIDEODRIVER=dummy "$qemu" "$build/tools/capture/tavikcap" --timeline "$timeline" --out "$work/arm64-$1" \
    --dir "$show" --every "$every" "${extra[@]}" 2>/dev/null || return 1
  same_pngs "$1" "$work/x86-$1" "$work/arm64-$1" x86 arm64
}

package_plays_its_show() {
  local unpacked="$work/package"
  mkdir -p "$work/elsewhere"
  dpkg-deb -x "$deb" "$unpacked" || return 1
  tavik="$unpacked/usr/bin/tavik"
  start_tavik "$work/elsewhere"
  tavik="$build/platform/tavik"
  answer_menu Return && end_show
  finished_with 0
}

check "tavik: the menu, Return, the show in a window, Escape, exit 0" plays_through_its_menu
check "tavik: a truncated archive: the archive's message and exit 2" truncated_archive_message
"$native_cap" --fps 5 --out "$work/fps" --dir "$show" --from 34 --save-timeline "$timeline" 2>/dev/null
check "tavikcap: the x86 capture's frames, normal mode" same_frames normal
check "tavikcap: the x86 capture's frames, low-memory mode" same_frames low-memory

[ -n "$deb" ] && check "the package's files, unpacked, play their own show" package_plays_its_show

echo "arm64: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
