#!/usr/bin/env bash
# The Windows programs as a person meets them, under wine on a virtual X
# server (scripts/windows.sh --test runs this):
# - tavik.exe answered through its start menu plays in a window and Escape
#   ends it with exit code 0;
# - a folder without an archive gives the archive's message box (its text
#   read off the box by box-text.exe) and exit code 2;
# - a song that is no module gives the "MIDAS error:" line on a redirected
#   standard output and exit code 3;
# - --help reaches a redirected output and a wrong argument exits 64;
# - a --dir with non-ASCII letters plays;
# - tavikcap.exe replays the Linux capture's timeline of the whole show into
#   the very PNG files the Linux capture writes, in both modes (every
#   TAVIK_WIN_EVERY-th frame, 25 by default; 1 for all);
# - the zip unpacked into a folder with non-ASCII letters, in a wine prefix
#   that reaches nothing of the build machine, plays from a
#   double-click-style start (no arguments, the menu answered with Return,
#   no sound device) with the dialogs' faces it carries.
#
#   programs.sh BUILD SHOW NATIVE_TAVIKCAP WINE ZIP
set -uo pipefail
build=$(realpath "$1") show=$(realpath "$2") native_cap=$(realpath "$3") wine=$(realpath "$4") zip=$(realpath "$5")
every=${TAVIK_WIN_EVERY:-25}
tavik="$build/platform/tavik.exe"
work=$(mktemp -d)
machine=""
prefix=${TAVIK_WINEPREFIX:-}
xprograms_wait=90
. "$(dirname "$0")/../lib/xprograms.sh"
cleanup() {
  stop_x
  [ -n "$machine" ] && WINEPREFIX=$machine /usr/lib/wine/wineserver -k 2>/dev/null
  rm -rf "$work" "$machine"
}
trap cleanup EXIT

start_x
export SDL_AUDIODRIVER=dummy
unset SDL_VIDEODRIVER
# The prefix's desktop came up with its server, before this X server was
# there, and a desktop without a display makes no window for anyone. A new
# server (kept, as scripts/windows.sh keeps it) brings a new desktop on this
# display.
if [ -n "$prefix" ]; then
  WINEPREFIX=$prefix /usr/lib/wine/wineserver -k 2>/dev/null
  WINEPREFIX=$prefix /usr/lib/wine/wineserver -w 2>/dev/null
  WINEPREFIX=$prefix /usr/lib/wine/wineserver64 --persistent
fi

# start_tavik FOLDER ARGS...: tavik.exe started in FOLDER, in the background
# (its pid in $pid, its output in $work/out and $work/err).
start_tavik() {
  local folder=$1
  shift
  (cd "$folder" && exec "$wine" "$program" "$@") >"$work/out" 2>"$work/err" &
  pid=$!
}

program=$tavik

missing_archive_box() {
  mkdir -p "$work/empty"
  start_tavik "$work" --window --low-memory --dir "$work/empty"
  "$wine" "$build/tests/windows/box-text.exe" 90 | tr -d '\r' >"$work/box"
  local code
  finish_tavik
  code=$?
  echo "the box: $(paste -sd '|' "$work/box")"
  grep -qx 'Resource file (Tavik.res) open error: 2' "$work/box" && [ "$code" -eq 2 ] ||
    { echo "exit code $code, the box said:" >&2; cat "$work/box" >&2; return 1; }
}

broken_song_line() {
  mkdir -p "$work/broken"
  cp "$show/Tavik.res" "$work/broken/"
  echo "not a module" >"$work/broken/RirudIri.xm"
  start_tavik "$work" --window --low-memory --dir "$work/broken"
  local code
  finish_tavik
  code=$?
  [ "$code" -eq 3 ] && [ "$(tr -d '\r' <"$work/out")" = "MIDAS error: error loading file" ] ||
    { echo "exit code $code, standard output:" >&2; cat "$work/out" >&2; return 1; }
}

command_line_text() {
  local help code
  help=$("$wine" "$tavik" --help | tr -d '\r')
  "$wine" "$tavik" --bogus 2>"$work/err" >/dev/null
  code=$?
  [[ "$help" == "usage: tavik [--window | --fullscreen]"* ]] && [ "$code" -eq 64 ] &&
    grep -q "^tavik: unknown option '--bogus'" "$work/err" ||
    { echo "exit code $code; --help printed:" >&2; echo "$help" | head -n 3 >&2; return 1; }
}

non_ascii_dir_plays() {
  local dir="$work/Démo ☃"
  mkdir -p "$dir"
  cp "$show/Tavik.res" "$show/RirudIri.xm" "$dir/"
  start_tavik "$work" --window --low-memory --dir "$dir"
  end_show
  finished_with 0
}

# same_frames MODE: both captures of one timeline, compared file by file.
timeline="$work/show.timeline"
same_frames() {
  local extra=()
  [ "$1" = low-memory ] && extra=(--low-memory)
  "$native_cap" --timeline "$timeline" --out "$work/linux-$1" --dir "$show" --every "$every" "${extra[@]}" \
    2>/dev/null || return 1
  "$wine" "$build/tools/capture/tavikcap.exe" --timeline "$timeline" --out "$work/windows-$1" --dir "$show" \
    --every "$every" "${extra[@]}" 2>/dev/null || return 1
  same_pngs "$1" "$work/linux-$1" "$work/windows-$1" Linux Windows
}

# As on a Windows machine of its own: a fresh prefix whose one drive is C:
# (its Z: drive, the build machine's root, taken away, so that nothing of
# the build machine is in reach, its fonts included), the zip unpacked
# there, no sound driver chosen (none opens, and the show keeps its pace on
# the silent clock). The dialogs' faces are found beside tavik.exe: the
# program says nothing of a missing dialog font.
zip_plays_from_a_double_click() {
  machine=$(mktemp -d)
  # Its own wine server, kept for the test (see scripts/windows.sh).
  WINEPREFIX=$machine /usr/lib/wine/wineserver64 --persistent
  TAVIK_WINEPREFIX=$machine "$wine" wineboot --init >/dev/null 2>&1 || { echo "no wine prefix" >&2; return 1; }
  rm "$machine/dosdevices/z:"
  local folder="$machine/drive_c/users/Public/Ünïcødé ☃" unpacked code
  mkdir -p "$folder"
  unzip -q "$zip" -d "$folder" || return 1
  unpacked=$(ls -d "$folder"/tavik-*-win64)
  program="$unpacked/tavik.exe"
  export TAVIK_WINEPREFIX=$machine
  unset SDL_AUDIODRIVER
  start_tavik "$unpacked"
  export SDL_AUDIODRIVER=dummy TAVIK_WINEPREFIX=$prefix
  program=$tavik
  answer_menu Return && end_show
  finish_tavik
  code=$?
  [ "$code" -eq 0 ] && ! grep -q "dialog font" "$work/err" ||
    { echo "exit code $code, standard error:" >&2; cat "$work/err" >&2; return 1; }
}

check "tavik.exe: the menu, Return, the show in a window, Escape, exit 0" plays_through_its_menu
check "tavik.exe: no archive: the message box's text and exit 2" missing_archive_box
check "tavik.exe: a broken song: the MIDAS error line and exit 3" broken_song_line
check "tavik.exe: --help on a redirected output, a wrong argument exits 64" command_line_text
check "tavik.exe: --dir with non-ASCII letters plays" non_ascii_dir_plays
"$native_cap" --fps 5 --out "$work/fps" --dir "$show" --from 34 --save-timeline "$timeline" 2>/dev/null
check "tavikcap.exe: the Linux capture's frames, normal mode" same_frames normal
check "tavikcap.exe: the Linux capture's frames, low-memory mode" same_frames low-memory
check "the zip unpacked into a non-ASCII folder plays from a double click" zip_plays_from_a_double_click

echo "windows: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
