#!/usr/bin/env bash
# Whether a song whose audio begins after its first tick (bars of click before the band) plays
# its stems in the shipped program, as loud as when its audio begins at the top. The program
# under Xvfb on a copy of the demo show in which song SONG's audio starts SHIFT ticks in
# (default one bar of its first meter at 480 ppq); its sound on a private PulseAudio null sink
# that never rewinds (a rewind hides the first frames from the monitor), recorded by parec.
# Each run starts the song from its top by OSC, records the count-in and 6.5 s, stops; then
# the same with the demo unchanged. From each recording, from the audio's start (the click's
# first frame and the count-in's length): the median level of 2 ms pieces (dBFS; the click's
# ticks fill too few pieces to move a median) from 0.5 s for 5 s, and the 100 ms pieces of
# digital silence in the first 5 s (the stems should leave none; the click alone leaves most
# of a beat's pieces silent). The program's console says its output's underruns: a sink that
# ran dry plays silence and puts everything after it later, the click too, so a GO with
# underruns is no measure of the stems.
#
# The default song is 5, which the demo's flow plays straight through from its top. Song 2
# repeats its first two bars: with its audio moved in, the repeat's second pass plays the
# count-in again, and the stems are rightly silent there (1.25 s to 2.5 s after the audio's
# start at SHIFT=1440).
#
#   bench/engine/late_audio_program.sh BUILD_DIR [RUNS=3]
#
# Environment: CORES (taskset list for the program and the sound server, e.g. 0,1); SONG (the
# demo's song number); SHIFT (ticks); KEEP=DIR keeps the recordings and the program's console
# there. Needs pulseaudio, pactl, parec, Xvfb, xdotool and python3 (standard library only).
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?the build folder (scripts/build --target corvane show_installer)}" && pwd)
runs=${2:-3}
song_number=${SONG:-5}
shift_ticks=${SHIFT:-bar}
exe=$build/corvane2_ui/corvane
installer=$build/tools/packers/show_installer
for tool in pulseaudio pactl parec Xvfb xdotool python3; do
  command -v "$tool" >/dev/null || { echo "late_audio_program: $tool is missing" >&2; exit 1; }
done
[ -x "$exe" ] && [ -x "$installer" ] || { echo "late_audio_program: build corvane and show_installer first" >&2; exit 1; }
pin=()
[ -n "${CORES:-}" ] && pin=(taskset -c "$CORES")

work=$(mktemp -d /tmp/late_audio_program.XXXXXX)
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  [ -n "${KEEP:-}" ] && cp "$work"/*.f32 "$work"/program-*.log "$KEEP"/; rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/pa/home" "$work/pa/run"; chmod 700 "$work/pa/run"
HOME=$work/pa/home XDG_RUNTIME_DIR=$work/pa/run XDG_CONFIG_HOME=$work/pa/home/.config \
  "${pin[@]}" pulseaudio --daemonize=no --exit-idle-time=-1 --system=false -n --use-pid-file=no \
    --load="module-native-protocol-unix auth-anonymous=1 socket=$work/pa/native" \
    --load="module-null-sink sink_name=late_null rate=48000 channels=2 norewinds=1" >"$work/pa.log" 2>&1 &
pids+=($!)
export PULSE_SERVER=unix:$work/pa/native
ok=no
for _ in $(seq 150); do pactl info >/dev/null 2>&1 && { ok=yes; break; }; sleep 0.1; done
[ "$ok" = yes ] || { echo "late_audio_program: the sound server did not start" >&2; exit 1; }
pactl set-default-sink late_null

Xvfb -displayfd 3 -screen 0 1600x1000x24 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=:$(cat "$work/display")

# One start of the program on the demo with the song's audio SHIFT ticks in (0: unchanged),
# RUNS GOs from the top of the song; prints the median of the GOs' median levels.
measure() {
  local shift=$1 tag=$2
  local home=$work/home-$tag data
  data=$home/.local/share/corvane
  mkdir -p "$data" "$home/.config" "$home/.cache" "$work/run-$tag"; chmod 700 "$work/run-$tag"
  cp -R "$root/demo/server-root" "$data/demo-server-root"
  # The shift in ticks and the count-in's seconds (the song's first tempo), for the recording.
  local timing audio_start
  timing=$(python3 - "$data/demo-server-root/show/show.json" "$shift" "$song_number" <<'EOF'
import json, sys
path, shift, number = sys.argv[1], sys.argv[2], sys.argv[3]
show = json.load(open(path))
song = next(s for s in show["songs"] if s["number"] == number)
meter = song.get("meters", [{"num": 4, "den": 4}])[0]
ticks = meter["num"] * 4 * 480 // meter["den"] if shift == "bar" else int(shift)
if ticks > 0:
    song["audioStartTick"] = song["startTick"] + ticks
    song["audioEndTick"] = song["startTick"] + song["lengthTicks"]
    json.dump(show, open(path, "w"), indent=1)
print(ticks, ticks / 480 * 60 / song["tempos"][0]["bpm"])
EOF
) || return 1
  read -r shift audio_start <<<"$timing"
  "$installer" --root "$data/demo-server-root" --data "$data" >"$work/installer-$tag.log" 2>&1 ||
    { echo "late_audio_program: show_installer failed: $(tail -n 1 "$work/installer-$tag.log")" >&2; return 1; }
  local port
  port=$(python3 -c 'import socket; s = socket.socket(type=socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  printf '{\n    "oscEnabled": true,\n    "oscListenPort": %s,\n    "version": "1.0"\n}\n' "$port" >"$data/osc_settings.zarn"
  env HOME="$home" XDG_RUNTIME_DIR="$work/run-$tag" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
    XDG_DATA_HOME="$home/.local/share" "${pin[@]}" "$exe" >"$work/program-$tag.log" 2>&1 &
  local program=$!
  python3 - "$port" "$runs" "$program" "$shift" "$work/$tag" "$audio_start" "$song_number" <<'EOF'
import array, math, os, signal, socket, struct, subprocess, sys, time
port, runs, program, shift, stem = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
audio_start, number = float(sys.argv[6]), sys.argv[7]
rate = 48000

def osc(address):
    pad = lambda b: b + b"\0" * (4 - len(b) % 4)
    socket.socket(type=socket.SOCK_DGRAM).sendto(pad(address.encode()) + pad(b","), ("127.0.0.1", port))

def visible(name):
    r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name], capture_output=True, text=True)
    return [w for w in r.stdout.split() if w]

deadline = time.time() + 90
while time.time() < deadline and not visible("^Corvane - "):
    time.sleep(0.2)
if not visible("^Corvane - "):
    sys.exit("late_audio_program: no main window")
# The start's notices (the performance notice, "Files Were Updated") do not hold OSC.
time.sleep(3)
levels = []
for r in range(runs):
    osc("/zarn/stop")
    time.sleep(1.5)
    path = "%s-%d.f32" % (stem, r)
    rec = subprocess.Popen(["parec", "-d", "late_null.monitor", "--raw", "--format=float32le", "--rate=48000",
                            "--channels=2", "--latency-msec=20"], stdout=open(path, "wb"))
    time.sleep(0.5)
    osc("/zarn/song/%s/play" % number)
    time.sleep(audio_start + 6.5)
    osc("/zarn/stop")
    rec.send_signal(signal.SIGTERM); rec.wait()
    s = array.array("f"); s.frombytes(open(path, "rb").read())
    frames = len(s) // 2
    first = next((f for f in range(frames) if max(abs(s[2 * f]), abs(s[2 * f + 1])) > 1e-3), None)
    if first is None:
        print("late_audio_program: GO %d not heard" % r, file=sys.stderr); continue
    start = first + int(round(audio_start * rate))
    tenth = rate // 10
    silent = sum(1 for p in range(start, min(frames, start + 5 * rate) - tenth + 1, tenth)
                 if not any(s[2 * p:2 * (p + tenth)]))
    a, n, piece = start + rate // 2, 5 * rate, rate // 500
    dbs = []
    for p in range(a, min(frames, a + n) - piece, piece):
        e = sum(s[2 * i] ** 2 + s[2 * i + 1] ** 2 for i in range(p, p + piece)) / (2 * piece)
        dbs.append(10 * math.log10(e) if e > 0 else -200.0)
    dbs.sort()
    levels.append(dbs[len(dbs) // 2])
    print("late_audio_program: shift %d GO %d: stems' median %.1f dBFS, %d of the first 50 pieces of 100 ms silent"
          % (shift, r, levels[-1], silent), file=sys.stderr)
levels.sort()
print("%.1f" % levels[len(levels) // 2] if levels else "none")
EOF
  local status=$?
  kill "$program" 2>/dev/null; wait "$program" 2>/dev/null
  local underruns
  underruns=$(grep -o 'underruns on .*: [0-9]* in the last minute' "$work/program-$tag.log" | awk '{ n += $(NF - 4) } END { print n + 0 }')
  echo "late_audio_program: shift $shift: the program's output ran dry $underruns times" >&2
  return $status
}

late=$(measure "$shift_ticks" late) || exit 1
plain=$(measure 0 plain) || exit 1
echo "late_audio_program: song $song_number with its audio moved in: stems' median $late dBFS; unchanged: $plain dBFS"
