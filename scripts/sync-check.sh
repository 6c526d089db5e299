#!/usr/bin/env bash
# Measures the offset between picture and sound of the real program: the
# show in a window on a virtual X server, its sound through a private
# PulseAudio with a null sink (scripts/lib/servers.sh starts both), and a
# song that clicks on the rows the show cuts to a new picture on
# (tavik-syncsong). ffmpeg records the sink's monitor and dates every
# packet by the wall clock less the latency the server reports for the
# recording, so a click is dated when the sink played it;
# tavik-windowchanges dates every picture the window was given by the X
# Damage extension on the same wall clock. tavik-syncoffsets pairs each cut
# with the click of its row (the pictures follow the heard song four rows
# late, which the song's clicks on rows 4, 12, 20 ... count) and prints
# every offset and the figures.
#
# Usage: scripts/sync-check.sh [--seconds N] [--from POSITION] [--busy N] [--cores N] [BUILD_DIR]
#   --seconds N   how long the show plays (48: positions 8 to 13 whole)
#   --from P      the song position it starts at (8: the quarter flashes,
#                 the white flashes, the beat pulse and the red flashes,
#                 23 cuts in six positions)
#   --busy N      N more processes spinning on the processors all the while
#   --cores N     everything (servers, show, watcher, spinners) on the last N
#                 of the processors this script may use
#   --keep DIR    leave the recordings and logs in DIR
#   BUILD_DIR     defaults to build/; needs the targets tavik, tavik-resgen,
#                 tavik-syncsong, tavik-windowchanges, tavik-syncoffsets
# Exit status 0: the median offset within a frame (0 to 16.7 ms, 3 ms
# either way for the measurement), no change early, every cut seen; 1
# otherwise, or when a server, the recorder or the show failed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=48
from=8
busy=0
cores=0
keep=""
build="$root/build"
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift ;;
    --from) from=$2; shift ;;
    --busy) busy=$2; shift ;;
    --cores) cores=$2; shift ;;
    --keep) keep=$2; shift ;;
    -*) echo "unknown option $1" >&2; exit 64 ;;
    *) build=$(cd "$1" && pwd) ;;
  esac
  shift
done
for tool in ffmpeg ffprobe; do
  command -v "$tool" >/dev/null || { echo "needs $tool (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
program="$build/platform/tavik"
tools="$build/tests/sound"
for p in "$program" "$build/content/archive/tavik-resgen" "$tools/tavik-syncsong" "$tools/tavik-windowchanges" \
  "$tools/tavik-syncoffsets"; do
  [ -x "$p" ] || { echo "no $p: build first" >&2; exit 1; }
done

work=$(mktemp -d)
. "$root/scripts/lib/servers.sh"
processors=$(servers_pin "$cores")
finish() {
  servers_stop
  if [ -n "$keep" ]; then mkdir -p "$keep" && cp -r "$work"/. "$keep"/; fi
  rm -rf "$work"
}
trap finish EXIT
"$build/content/archive/tavik-resgen" "$work/Tavik.res" >/dev/null
"$tools/tavik-syncsong" "$work/RirudIri.xm"
rate=48000
servers_start "$work" $rate

servers_spin "$busy"

# The watcher and the recorder get ahead of everything else, so that a busy
# machine delays what they date as little as it can; the program keeps its
# own priority.
nice -n -10 "$tools/tavik-windowchanges" "$work/changes.txt" 2>"$work/watcher.log" &
watcher=$!
servers_track $watcher
nice -n -10 ffmpeg -nostdin -loglevel error -f pulse -sample_rate $rate -channels 1 -i tavik.monitor \
  -c:a pcm_s16le -copyts -f nut "$work/recording.nut" 2>"$work/recorder.log" &
recorder=$!
servers_track $recorder
# The clicks are numbered from the first one heard, so the recording must
# be running before the song starts: a few packets written.
for _ in $(seq 100); do [ "$(stat -c %s "$work/recording.nut" 2>/dev/null || echo 0)" -gt 20000 ] && break; sleep 0.1; done
[ "$(stat -c %s "$work/recording.nut" 2>/dev/null || echo 0)" -gt 20000 ] ||
  { echo "the recorder did not start:" >&2; cat "$work/recorder.log" >&2; exit 1; }
started=$SECONDS
SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=pulseaudio "$program" --window --from "$from" --dir "$work" \
  >"$work/show.out" 2>&1 &
show=$!
servers_track $show
# What the server says of the program's stream halfway through: the part of
# the delay from the program to the sink it knows of.
latency="?"
for s in $(seq "$seconds"); do
  kill -0 "$show" 2>/dev/null || break
  if [ "$s" = $((seconds / 2)) ]; then
    latency=$(pactl list sink-inputs 2>/dev/null | awk '/Buffer Latency/ {b=$3} /Sink Latency/ {k=$3}
      END {if (b != "") printf "%.1f ms in its buffer and %.1f ms in the sink", b / 1000, k / 1000}')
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
kill -INT "$recorder"
# ffmpeg ends with status 255 on the signal, having closed its file.
wait "$recorder" || true
[ -s "$work/recording.nut" ] || { echo "the recorder failed:" >&2; cat "$work/recorder.log" >&2; exit 1; }
kill -TERM "$watcher"
wait "$watcher" || { echo "the window's watcher failed:" >&2; cat "$work/watcher.log" >&2; exit 1; }

ffprobe -v error -select_streams a:0 -show_entries packet=pts_time,size -of csv=p=0 "$work/recording.nut" |
  awk -F, '{printf "%.0f %d\n", $1 * 1000000, $2}' >"$work/packets.txt"
ffmpeg -nostdin -loglevel error -i "$work/recording.nut" -f s16le -ac 1 "$work/recording.raw"
underruns=$(grep -c "Implicit underrun of 'Audio Stream'" "$work/server.log" || true)
echo "sync check: $seconds s of the show from position $from in $((SECONDS - started)) s, $busy busy processes," \
  "on processors $processors, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "server: the program's stream had ${latency:-?} halfway; its queue ran empty $underruns times"
"$tools/tavik-syncoffsets" $rate "$from" "$work/recording.raw" "$work/packets.txt" "$work/changes.txt"
