# The private servers a check of the real program plays through: a
# PulseAudio of its own with a null sink, and a virtual X server. Sourced by
# a script that has made its temporary folder; it calls
#   servers_start WORK RATE   start both in WORK, the sink (named tavik) at
#                             RATE frames a second, and export what a client
#                             needs to reach them (PULSE_SERVER, DISPLAY,
#                             XDG_RUNTIME_DIR, HOME)
#   servers_track PID         have servers_stop end another process it started
#   servers_pin CORES         put this script and all it starts from now on
#                             on the last CORES of the processors it may use
#                             (0: leave them all), so that a machine of many
#                             is as busy as one of CORES; prints the list
#   servers_spin N            N processes spinning on the processors until
#                             servers_stop, so the program has to hold under
#                             load
#   servers_stop              end every process tracked, the servers last
# and puts servers_stop in its EXIT trap, so that nothing is left running
# when it fails. The sound server runs at debug level, its log in
# WORK/server.log with every line dated (the underruns it saw, and when,
# are read from there).
servers_pids=()
servers_own=()

servers_track() { servers_pids+=("$1"); }

servers_pin() {  # cores
  if [ "$1" -gt 0 ]; then
    local allowed=() ranges range cpu
    IFS=, read -ra ranges < <(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status)
    for range in "${ranges[@]}"; do
      for cpu in $(seq "${range%-*}" "${range#*-}"); do allowed+=("$cpu"); done
    done
    [ "${#allowed[@]}" -gt "$1" ] && allowed=("${allowed[@]: -$1}")
    # Every process started from here on inherits it.
    taskset -pc "$(IFS=,; echo "${allowed[*]}")" $$ >/dev/null
  fi
  # The script's own list ($$ is the script even in a command substitution).
  sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/$$/status
}

servers_spin() {  # count
  local i
  for i in $(seq "$1"); do
    sh -c 'while :; do :; done' &
    servers_track $!
  done
}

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
