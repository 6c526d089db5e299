# shellcheck shell=bash
# What the checks of the cross-built programs share (tests/windows/programs.sh
# under wine, tests/arm64/programs.sh under qemu): a virtual X server of
# their own, the tally of the checks, the program as a person meets it (its
# start menu answered, its show's window ended with Escape, its exit code
# awaited), and two captures compared file by file.
#
# Sourced. The caller sets $work (a temporary folder it removes) and
# $xprograms_wait (how many seconds a window or the program's end may take
# under its emulator), defines start_tavik (the program started in the
# background, its pid in $pid, its output in $work/out and $work/err) and
# calls stop_x from its own clean-up.

xvfb=""
passed=0
failed=0

# start_x: Xvfb on a display it chooses itself, DISPLAY exported for it.
start_x() {
  Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(cat "$work/display")"
}

stop_x() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  xvfb=""
}

# check NAME COMMAND...: one test, its outcome and its time counted and told.
check() {
  local name=$1 started=$SECONDS
  shift
  if "$@"; then
    passed=$((passed + 1))
    echo "ok - $name ($((SECONDS - started)) s)"
  else
    failed=$((failed + 1))
    echo "FAILED - $name ($((SECONDS - started)) s)"
  fi
}

# finish_tavik: waits for the program (killed once $xprograms_wait seconds
# have gone by); its exit code.
finish_tavik() {
  for _ in $(seq $((xprograms_wait * 10))); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$pid" 2>/dev/null
  wait "$pid"
}

# answer_menu KEYS...: waits for the start menu and types KEYS into it.
answer_menu() {
  local menu
  menu=$(timeout "$xprograms_wait" xdotool search --sync --onlyvisible --name '^Tavik$' | head -n 1)
  [ -n "$menu" ] || { echo "no start menu" >&2; return 1; }
  xdotool windowfocus --sync "$menu" 2>/dev/null
  xdotool mousemove --window "$menu" 5 5
  xdotool key --delay 100 "$@"
}

# end_show: waits for the show's window (at least 640 x 480) and gives it
# Escape; false when none opened.
end_show() {
  local w size
  for _ in $(seq $((xprograms_wait * 10))); do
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

# finished_with CODE: waits for the program (finish_tavik); true when it
# ended with exit code CODE, else its code and standard error told.
finished_with() {
  local code
  finish_tavik
  code=$?
  [ "$code" -eq "$1" ] || { echo "exit code $code" >&2; cat "$work/err" >&2; return 1; }
}

# plays_through_its_menu: started in $show, the start menu answered with
# the windowed choice, the show ended with Escape: exit code 0.
plays_through_its_menu() {
  start_tavik "$show"
  answer_menu Down Return && end_show
  finished_with 0
}

# same_pngs MODE EXPECTED TESTED EXPECTED_NAME TESTED_NAME: the captures in
# the folders EXPECTED and TESTED hold the same files, byte for byte, and
# at least one; their counts told.
same_pngs() {
  local mode=$1 expected=$2 tested=$3 n m differ=0 which
  n=$(ls "$expected" | wc -l)
  m=$(ls "$tested" | wc -l)
  for which in "$expected"/*.png; do
    cmp -s "$which" "$tested/$(basename "$which")" || differ=$((differ + 1))
  done
  echo "$mode: $n frames of the $4 capture, $m of the $5 one, $differ differ"
  [ "$n" -gt 0 ] && [ "$differ" -eq 0 ] && [ "$m" -eq "$n" ]
}
