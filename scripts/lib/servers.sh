# The private servers a check of the real program plays through: a
# PulseAudio of its own with a null sink, and a virtual X server. Sourced by
# a script that has made its temporary folder; it calls
#   servers_start WORK RATE   start both in WORK, the sink (named tavik) at
#                             RATE frames a second, and export what a client
#                             needs to reach them (PULSE_SERVER, DISPLAY,
#                             XDG_RUNTIME_DIR, HOME)
#   servers_track PID         have servers_stop end another process it started
#   servers_stop              end every process tracked, the servers last
# and puts servers_stop in its EXIT trap, so that nothing is left running
# when it fails. The sound server runs at debug level, its log in
# WORK/server.log with every line dated (the underruns it saw, and when,
# are read from there).
servers_pids=()
servers_own=()

servers_track() { servers_pids+=("$1"); }

servers_stop() {
  local pid
  for pid in "${servers_pids[@]}" "${servers_own[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${servers_pids[@]}" "${servers_own[@]}"; do wait "$pid" 2>/dev/null || true; done
  servers_pids=()
  servers_own=()
}

servers_start() {  # work folder, sink rate
  local work=$1 rate=$2 tool
  for tool in Xvfb pulseaudio pactl; do
    command -v "$tool" >/dev/null || { echo "needs $tool (scripts/install-deps.sh installs it)" >&2; return 1; }
  done
  # No configuration but ours, the socket and state in the temporary
  # folder. As root it warns and goes on; it never leaves by itself.
  export XDG_RUNTIME_DIR="$work/run" HOME="$work"
  mkdir -p "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  cat >"$work/server.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1
load-module module-null-sink sink_name=tavik rate=$rate
set-default-sink tavik
PA
  pulseaudio -n --system=false --exit-idle-time=-1 --daemonize=no -F "$work/server.pa" \
    --log-level=debug --log-time=1 --log-target="file:$work/server.log" >"$work/server.out" 2>&1 &
  servers_own+=($!)
  export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
  for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  pactl info >/dev/null 2>&1 || { echo "the sound server did not start:" >&2; cat "$work/server.out" >&2; return 1; }

  Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  servers_own+=($!)
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { echo "Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; return 1; }
  export DISPLAY=":$(cat "$work/display")"
}
