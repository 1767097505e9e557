# Sourced by the benches that run the shipped program (first_sound_program.sh,
# minreq_program.sh): the parts of the rig they share. Needs $installer (show_installer), $root
# (the checkout), $work (the bench's scratch folder) and the array pids (what the bench kills
# at its end).

# rig_install_demo HOME NAME: the demo show installed in HOME's data folder as scripts/run
# installs it, and OSC stored on a free UDP port. Sets rig_data (the data folder) and rig_port;
# NAME prefixes the failure's message.
rig_install_demo() {
  local home=$1 name=$2
  rig_data=$home/.local/share/corvane
  mkdir -p "$rig_data" "$home/.config" "$home/.cache"
  cp -R "$root/demo/server-root" "$rig_data/demo-server-root"
  "$installer" --root "$rig_data/demo-server-root" --data "$rig_data" >"$work/installer.log" 2>&1 ||
    { echo "$name: show_installer failed: $(tail -n 1 "$work/installer.log")" >&2; exit 1; }
  rig_port=$(python3 -c 'import socket; s = socket.socket(type=socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  printf '{\n    "oscEnabled": true,\n    "oscListenPort": %s,\n    "version": "1.0"\n}\n' "$rig_port" \
    >"$rig_data/osc_settings.zarn"
}

# rig_start_sound_server SINK NAME [PIN...]: a PulseAudio server of the bench's own (its runtime
# folder and socket in $work/pa, its log $work/pa.log) with a 48 kHz stereo null sink SINK as its
# default (norewinds=1 when NOREWINDS=1), run under PIN (e.g. taskset -c 0,1); PULSE_SERVER
# exported, rig_server its pid. NAME prefixes the failure's message.
rig_start_sound_server() {
  local sink=$1 name=$2
  shift 2
  mkdir -p "$work/pa/home" "$work/pa/run"; chmod 700 "$work/pa/run"
  local sink_args="sink_name=$sink rate=48000 channels=2"
  [ "${NOREWINDS:-0}" = 1 ] && sink_args+=" norewinds=1"
  HOME=$work/pa/home XDG_RUNTIME_DIR=$work/pa/run XDG_CONFIG_HOME=$work/pa/home/.config \
    "$@" pulseaudio --daemonize=no --exit-idle-time=-1 --system=false -n --use-pid-file=no --log-level=info \
      --load="module-native-protocol-unix auth-anonymous=1 socket=$work/pa/native" \
      --load="module-null-sink $sink_args" >"$work/pa.log" 2>&1 &
  rig_server=$!
  pids+=($rig_server)
  export PULSE_SERVER=unix:$work/pa/native
  local ok=no
  for _ in $(seq 150); do pactl info >/dev/null 2>&1 && { ok=yes; break; }; sleep 0.1; done
  [ "$ok" = yes ] || { echo "$name: the sound server did not start: $(tail -n 3 "$work/pa.log")" >&2; exit 1; }
  pactl set-default-sink "$sink"
}

# rig_start_display: a private virtual screen of 1600x1000, exported as DISPLAY.
rig_start_display() {
  Xvfb -displayfd 3 -screen 0 1600x1000x24 3>"$work/display" >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
  export DISPLAY=:$(cat "$work/display")
}
