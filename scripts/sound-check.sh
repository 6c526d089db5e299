#!/usr/bin/env bash
# Plays the real program in a window through a real sound server and checks
# that its stream never ran dry: a private PulseAudio with a null sink (the
# test's own, in a temporary folder), a virtual X server, a song of one click
# a row generated for the test, and the sink's monitor recorded while the
# show plays. tavik-clickgaps reads the recording: every click must follow
# the one before by exactly a row, so a gap of the program's stream shows as
# a click that came late. Also printed: the stream's buffer as the program
# asked for it and as the server holds it, and how the program's audio
# thread is scheduled.
#
# The rule: beside the program's stream the server plays a control, a
# stream of silence with the same buffer from a client that does nothing
# else (at real-time priority where allowed), and it runs at debug level,
# its log dated. A gap fails the check when the server logged the program's
# stream as run dry and then resumed ("Implicit underrun" of 'Audio Stream'
# followed by the end of that underrun) while the control did not run dry
# within 100 ms of it: the program's queue was empty while the song went
# on. The one underrun at the stream's very end, when the show closes, does
# not count. A server that comes too late for its sink (a busy machine
# without real-time scheduling for it) finds both streams short at once,
# and a gap without the program's own underrun is the server's
# starvation: reported, not failed (where the control cannot be real-time,
# a machine that starves both clients at once excuses the program too).
# Checked by stopping each for 250 ms:
# the program (fails), the server (passes, the gap reported).
#
# Usage: scripts/sound-check.sh [--seconds N] [--busy N] [--cores N] [BUILD_DIR]
#   --seconds N  how much of the show to play (40; more than the show's
#                length plays all of it)
#   --busy N     N more processes spinning on the processors all the while,
#                so that the program has to hold its stream under load
#   --cores N    everything (server, X server, show, spinners) on N of the
#                processors this script may use (the last N), so a
#                machine of many is as busy as one of N
#   BUILD_DIR    defaults to build/; needs the targets tavik, tavik-resgen,
#                tavik-clicksong and tavik-clickgaps
# Exit status 0: no gap the program's stream caused; 1: such a gap, or the
# show or the server failed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=40
busy=0
cores=0
build="$root/build"
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift ;;
    --busy) busy=$2; shift ;;
    --cores) cores=$2; shift ;;
    -*) echo "unknown option $1" >&2; exit 64 ;;
    *) build=$(cd "$1" && pwd) ;;
  esac
  shift
done
for tool in Xvfb pulseaudio parec pactl; do
  command -v "$tool" >/dev/null || { echo "needs $tool (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
program="$build/platform/tavik"
for p in "$program" "$build/content/archive/tavik-resgen" "$build/tests/sound/tavik-clicksong" \
  "$build/tests/sound/tavik-clickgaps"; do
  [ -x "$p" ] || { echo "no $p: build first" >&2; exit 1; }
done

work=$(mktemp -d)
. "$root/scripts/lib/servers.sh"
processors=$(servers_pin "$cores")
trap 'servers_stop; rm -rf "$work"' EXIT
"$build/content/archive/tavik-resgen" "$work/Tavik.res" >/dev/null
"$build/tests/sound/tavik-clicksong" "$work/RirudIri.xm"

# The sound server (the null sink at the rate the recording is read at)
# and the X server.
rate=48000
servers_start "$work" $rate || exit 1

servers_spin "$busy"

# The control: a stream of silence with the program's buffer (the show's
# 2,048 frames, 43 ms), from a client that does nothing else (real-time
# where allowed). Should the server itself come too late, it finds this
# stream short as well.
control=()
chrt -r 4 true 2>/dev/null && control=(chrt -r 4)
"${control[@]}" pacat --playback -d tavik --stream-name=control --latency-msec=43 --raw --format=s16le \
  --rate=$rate --channels=1 /dev/zero 2>"$work/control.err" &
servers_track $!
parec -d tavik.monitor --raw --format=s16le --rate=$rate --channels=1 >"$work/recording.raw" &
recorder=$!
servers_track $recorder
started=$SECONDS
SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=pulseaudio "$program" --window --dir "$work" >"$work/show.out" 2>&1 &
show=$!
servers_track $show
# Loading the archive comes first; the song starts with the show, which
# closes itself after about four and a half minutes.
# A few seconds in, the show plays: the stream's buffer as the server keeps
# it, and the scheduling the audio thread (SDL's, "SDLAudioP…") got.
buffers="?" scheduling="?"
for second in $(seq "$seconds"); do
  kill -0 "$show" 2>/dev/null || break
  if [ "$second" -eq 6 ] || { [ "$second" -eq "$seconds" ] && [ "$buffers" = "?" ]; }; then
    buffers=$(pactl list sink-inputs 2>/dev/null |
      awk -F': ' '/^Sink Input #/ { b = ""; s = "" } /Buffer Latency/ { b = $2 } /Sink Latency/ { s = $2 }
        /media.name = "Audio Stream"/ && b != "" { printf "%.1f ms queued + %.1f ms in the sink", b / 1000, s / 1000 }')
    [ -n "$buffers" ] || buffers="?"
    for task in /proc/"$show"/task/*; do
      case $(cat "$task/comm" 2>/dev/null) in
        SDLAudioP*) scheduling=$(chrt -p "${task##*/}" 2>/dev/null | sed -n 's/.*policy: //p; s/.*priority: / priority /p' |
          tr -d '\n') ;;
      esac
    done
  fi
  sleep 1
done
if kill -0 "$show" 2>/dev/null; then
  kill -TERM "$show"
  wait "$show" || true
elif ! wait "$show"; then
  echo "the show failed:" >&2
  cat "$work/show.out" >&2
  exit 1
fi
# What the server still held reaches the monitor within its buffer.
sleep 0.5
kill "$recorder"
wait "$recorder" 2>/dev/null || true

# The server says, with its time, when a stream's queue was found empty
# ("Implicit underrun of" the stream: SDL's is 'Audio Stream') and when data
# came again ("end of underrun"). An underrun that ended is a stream run dry
# in the middle of the song; the program's is its own unless the control ran
# dry within 100 ms of it.
read -r underruns starved < <(awk '
  { time = $0; sub(/^\( */, "", time); sub(/\|.*/, "", time) }
  /Implicit underrun of .Audio Stream./ { open = 1; at = time }
  /end of underrun/ && open { dry[++n] = at; open = 0 }
  /Implicit underrun of .control./ { control[++c] = time }
  END {
    for (i = 1; i <= n; i++) {
      shared = 0
      for (j = 1; j <= c; j++) if (control[j] - dry[i] < 0.1 && dry[i] - control[j] < 0.1) shared = 1
      if (shared) starved++; else own++
    }
    print own + 0, starved + 0
  }' "$work/server.log")
asked=$(awk '/media.name = "Audio Stream"/ { ours = 1 }
  ours && match($0, /Requested tlength=[0-9.]* ms/) { print substr($0, RSTART + 18, RLENGTH - 18); exit }' \
  "$work/server.log")
[ -n "$asked" ] || asked="? ms"
echo "sound check: $seconds s of the show in $((SECONDS - started)) s, $busy busy processes" \
  "on processors $processors, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "server: the program's stream asked for $asked of buffer, holds $buffers;" \
  "its queue ran dry $underruns times alone, $starved times with the control's"
echo "the program's audio thread: $scheduling"
gaps=0
"$build/tests/sound/tavik-clickgaps" $rate <"$work/recording.raw" >"$work/gaps.out" || gaps=$?
cat "$work/gaps.out"
if [ "$gaps" -eq 0 ]; then
  exit 0
elif [ "$underruns" -gt 0 ] || ! grep -q '^gap at' "$work/gaps.out"; then
  echo "sound check: the program's stream ran dry" >&2
  exit 1
fi
echo "sound check: gaps without the program's stream running dry: the server's own, not counted"
