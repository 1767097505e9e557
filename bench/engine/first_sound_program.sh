#!/usr/bin/env bash
# Whether a GO from a resting show is heard whole in the shipped program, not only in the
# engine (bench_first_sound): the program under Xvfb on the demo show, its sound on a private
# PulseAudio null sink whose monitor parec records from start to end. Song 2 is started N times
# each way: by OSC (/zarn/song/2/play, the first one loading the song) and by the Space key
# (XTest, as xdotool sends it), each after an OSC stop and REST_MS of rest (the stream corked), with the mix and
# with the output volume at -100 dB (the click alone; it has its own level). For each GO, from
# the recording: the first sample above silence (|x| > 1e-3; whole, it is the click's first
# frame, 0.033 of full scale), how many frames of the click's start are missing (the heard
# start matched against the engine's accent tone), and with the click alone the first
# downbeat's peak against the next bar's. And how late each GO was heard against the run's
# quickest: the recording is one stream, so the time from a GO's moment to its first sound
# differs from GO to GO only by the GO's own delay (the recorder's start and the sound path
# are the same for all).
#
# A null sink that rewinds (the default, as on a fresh machine) rewrites what it rendered ahead
# when an uncorked stream's first frames arrive; its monitor's recorders keep the first
# version of those frames (the silence) and drop the rewrite, so the monitor misses the GO's
# first frames though the sink played them. LOOPBACK=1 records beside the monitor what the sink
# played: a loopback takes the rewrites into a second null sink that never rewinds.
#
#   bench/engine/first_sound_program.sh BUILD_DIR [GOS=20] [REST_MS=1500]
#   bench/engine/first_sound_program.sh --analyse DIR     (a run KEEP kept, analysed again)
#
# Environment: CORES (taskset list for the program and the sound server, e.g. 0,1; none by
# default); LOAD=N runs N busy loops pinned to those cores from the first GO to the last (CORES
# 0,1 unless told), as a machine busy with other work; NOREWINDS=1 loads the null sink as the tests do (norewinds=1); LOOPBACK=1 (above);
# KEEP=DIR keeps the recordings, the GO log and the program's and the server's output there;
# WAYS (default "osc-mix osc-click space-mix space-click", in that order).
# Needs pulseaudio, pactl, parec, Xvfb, xdotool and python3 (standard library only).
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)

# The analysis, on a run's recording and GO log (also alone: --analyse DIR, on what KEEP kept).
analyse() {
python3 - "$1" "$2" "$3" <<'EOF'
import array, math, sys

rate = 48000
samples = array.array("f")
with open(sys.argv[1], "rb") as f:
    samples.frombytes(f.read())
gos = [line.split() for line in open(sys.argv[2])]
frames = len(samples) // 2
quiet = 1e-3

def level(f):
    return max(abs(samples[2 * f]), abs(samples[2 * f + 1]))

def loud(f):
    return level(f) > quiet

def peak(f, n):
    return max((level(i) for i in range(f, min(frames, f + n))), default=0.0)

# The engine's accented click (ClickSynth): a rise over 24 frames, a decay of 6 ms, 1500 Hz in
# cosine phase, 25 ms long with a 2 ms taper; its level is the click volume's.
def accent(i):
    n, attack, decay, taper = 1200, 24.0, 288.0, 96.0
    env = (i + 1) / attack if i < attack else math.exp(-(i - attack) / decay)
    into = i - (n - taper)
    if into >= 0:
        env *= 0.5 * (1 + math.cos(math.pi * (into + 1) / taper))
    return env * math.cos(2 * math.pi * 1500 * i / rate)
tone = [accent(i) for i in range(1200)]

# Each GO's sound: the first loud frame after at least 0.3 s of silence, within a second of the
# GO's moment in the recording (its wall-clock time against the recording's start); a GO with
# none is counted as not heard.
t0 = float(open(sys.argv[3]).read())
onsets, silent = [], rate
for f in range(frames):
    if loud(f):
        if silent >= 3 * rate // 10:
            onsets.append(f)
        silent = 0
    else:
        silent += 1
def match(early, late):
    found, k = [], 0
    for go in gos:
        expected = (float(go[3]) - t0) * rate
        while k < len(onsets) and onsets[k] < expected - early:
            k += 1
        found.append(onsets[k] if k < len(onsets) and onsets[k] < expected + late else None)
    return found
# The recorder starts some time after the clock is read (up to a second or two on a busy
# machine): the offset at which the most GOs have a sound starting (within 0.1 s), looked for
# within 2 s, less than half the time between two GOs, then the GOs by it. A click heard alone
# starts a sound on every beat; only the true offset fits every GO.
counts = {}
bin_frames = rate // 20
for go in gos:
    expected = (float(go[3]) - t0) * rate
    for f in onsets:
        if abs(f - expected) < 2 * rate:
            counts.setdefault(int((f - expected) // bin_frames), set()).add(go[0])
best = max(counts, key=lambda b: (len(counts[b] | counts.get(b + 1, set())), -abs(b))) if counts else 0
offset = best * bin_frames
starts = match(rate * 15 // 100 - offset, rate * 35 // 100 + offset)

def click_starts(f, span):
    # Loud after 20 ms quiet: the click alone, one a beat.
    found, q = [], rate
    for i in range(f, min(frames, f + span)):
        if loud(i):
            if q >= rate // 50:
                found.append(i)
            q = 0
        else:
            q += 1
    return found

def cut(first, scale):
    # The frames of the click's start missing where the sound begins at `first`: where in the
    # whole accent tone at `scale` the first 96 frames heard (left channel) fit best, a few
    # frames before the tone's start allowed for a filter's ringing ahead of it. The stems
    # under the click in the mix start from silence and rise slowly; they weigh little.
    n = 96
    best, at = None, 0
    for k in range(-8, 1100 - n):
        e = 0.0
        for j in range(n):
            d = samples[2 * (first + j)] - (scale * tone[k + j] if k + j >= 0 else 0.0)
            e += d * d
        if best is None or e < best:
            best, at = e, k
    return max(at, 0)

rows, scale, unheard = {}, None, {}
for i, s in enumerate(starts):
    _, way, trial, _ = gos[i]
    if way == "load":
        continue
    if s is None:
        unheard[way] = unheard.get(way, 0) + 1
        print("GO %2d %-11s not heard" % (i, way))
        continue
    row = {"go": i, "way": way, "first": level(s)}
    if way.endswith("click"):
        cs = click_starts(s, int(1.6 * rate))
        if len(cs) >= 4:
            a, b = peak(cs[0], rate // 100), peak(cs[3], rate // 100)
            row["db"] = 20 * math.log10(a / b) if a > 0 and b > 0 else float("nan")
            row["bar"] = cs[3] - cs[0]
            # The next bar's click is whole: its peak gives the click's level.
            scale = b / max(abs(v) for v in tone)
    rows.setdefault(way, []).append((row, s))
# The click's level from a click heard alone; else the engine's own (click volume 1).
scale = scale or 0.8
for way, rs in rows.items():
    for row, s in rs:
        row["cut"] = cut(s, scale)
        print("GO %2d %-11s first sample %.4f, click start cut %4d frames%s" % (row["go"], way, row["first"], row["cut"],
              ", downbeat/next bar %+.2f dB (bar heard %d frames)" % (row["db"], row["bar"]) if "db" in row else ""))

def med(v):
    v = sorted(v)
    return v[len(v) // 2] if v else float("nan")

# Each GO's time to its first sound, less the quickest GO's of the run: the first sound after
# a second of silence (each GO has a longer rest before it; a click alone has a shorter one
# between its beats), within the recorder's possible start delay of the GO's moment.
gaps, silent = [], rate
for f in range(frames):
    if loud(f):
        if silent >= rate:
            gaps.append(f)
        silent = 0
    else:
        silent += 1
took = {}
for i, go in enumerate(gos):
    expected = (float(go[3]) - t0) * rate
    found = [f for f in gaps if -2.4 * rate < f - expected < 2.4 * rate]
    if go[1] != "load" and len(found) == 1:
        took[i] = (found[0] - expected) * 1000.0 / rate
quickest = min(took.values()) if took else 0.0
late = {}
for i, ms in took.items():
    late.setdefault(gos[i][1], []).append(ms - quickest)

print()
print("click level %.3f; whole: the click's start cut by at most 2 frames" % scale)
print("%-11s %4s %6s  %-28s %-26s %s" % ("way", "heard", "whole", "first sample med [min-max]",
                                         "cut frames med [min-max]", "downbeat-next bar dB med [min..max]"))
for way, rs in rows.items():
    rs = [r for r, _ in rs]
    firsts = [r["first"] for r in rs]
    cuts = [r["cut"] for r in rs]
    line = "%-11s %2d/%-2d %6d  %.4f [%.4f-%.4f]      %4d [%d-%d]" % (way, len(rs), len(rs) + unheard.get(way, 0), sum(1 for c in cuts if c <= 2), med(firsts),
                                                          min(firsts), max(firsts), med(cuts), min(cuts), max(cuts))
    dbs = [r["db"] for r in rs if "db" in r]
    if dbs:
        line += "              %+.2f [%+.2f..%+.2f]" % (med(dbs), min(dbs), max(dbs))
    print(line)
print()
print("GO heard later than the run's quickest GO, ms: median, 90th percentile, worst (%d GOs found)" % len(took))
for way, v in late.items():
    v = sorted(v)
    print("%-11s %7.1f %7.1f %7.1f" % (way, med(v), v[min(len(v) - 1, int(0.9 * len(v)))], v[-1]))
EOF
}

if [ "${1:-}" = --analyse ]; then
  echo "== the sink's monitor"
  analyse "${2:?a folder KEEP filled}/monitor.f32" "$2/gos.log" "$2/recording.t0"
  [ -f "$2/heard.f32" ] && { echo "== what the sink played (through the loopback)"; analyse "$2/heard.f32" "$2/gos.log" "$2/recording.t0"; }
  exit
fi
build=$(cd "${1:?the build folder (scripts/build --target corvane show_installer)}" && pwd)
gos=${2:-20}
rest_ms=${3:-1500}
ways=${WAYS:-osc-mix osc-click space-mix space-click}
exe=$build/corvane2_ui/corvane
installer=$build/tools/packers/show_installer
for tool in pulseaudio pactl parec Xvfb xdotool python3; do
  command -v "$tool" >/dev/null || { echo "first_sound_program: $tool is missing" >&2; exit 1; }
done
[ -x "$exe" ] && [ -x "$installer" ] || { echo "first_sound_program: build corvane and show_installer first" >&2; exit 1; }
load=${LOAD:-0}
[ "$load" -gt 0 ] && [ -z "${CORES:-}" ] && CORES=0,1
pin=()
[ -n "${CORES:-}" ] && pin=(taskset -c "$CORES")

work=$(mktemp -d /tmp/first_sound_program.XXXXXX)
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  if [ -n "${KEEP:-}" ]; then
    mkdir -p "$KEEP" && cp "$work"/monitor.f32 "$work"/heard.f32 "$work"/recording.t0 "$work"/gos.log "$work"/program.log "$work"/pa.log "$KEEP"/ 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The sound server: its own runtime folder and socket, a 48 kHz stereo null sink as default.
. "$root/bench/engine/program_rig.sh"
rig_start_sound_server go_null first_sound_program "${pin[@]}"
server=$rig_server
if [ "${LOOPBACK:-0}" = 1 ]; then
  # What the sink plays, beside what its monitor records: a monitor's recorder takes frames
  # the sink may still rewind and rewrite, and keeps the first version; a loopback takes the
  # rewrites. It plays into a second null sink that never rewinds, whose monitor is recorded.
  pactl load-module module-null-sink sink_name=go_heard rate=48000 channels=2 norewinds=1 >/dev/null &&
    pactl load-module module-loopback source=go_null.monitor sink=go_heard latency_msec=60 adjust_time=0 >/dev/null ||
    { echo "first_sound_program: the loopback did not load" >&2; exit 1; }
fi

# The program's own home: the demo show installed, OSC on a free port.
home=$work/home
mkdir -p "$work/run"; chmod 700 "$work/run"
rig_install_demo "$home" first_sound_program
port=$rig_port

rig_start_display

env HOME="$home" XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
  XDG_DATA_HOME="$home/.local/share" "${pin[@]}" "$exe" >"$work/program.log" 2>&1 &
program=$!
pids+=($program)

# The monitor, from before the first GO to after the last.
date +%s.%N >"$work/recording.t0"
parec -d go_null.monitor --raw --format=float32le --rate=48000 --channels=2 --latency-msec=20 >"$work/monitor.f32" &
pids+=($!)
if [ "${LOOPBACK:-0}" = 1 ]; then
  parec -d go_heard.monitor --raw --format=float32le --rate=48000 --channels=2 --latency-msec=20 >"$work/heard.f32" &
  pids+=($!)
fi

LOAD=$load CORES=${CORES:-} python3 - "$port" "$gos" "$rest_ms" "$program" "$work/gos.log" $ways <<'EOF'
import atexit, os, socket, struct, subprocess, sys, time

port, gos, rest, program, log = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]) / 1000, int(sys.argv[4]), sys.argv[5]
ways = sys.argv[6:]
out = open(log, "w")

def osc(address, *floats):
    def pad(b):
        return b + b"\0" * (4 - len(b) % 4)
    msg = pad(address.encode()) + pad(("," + "f" * len(floats)).encode()) + b"".join(struct.pack(">f", f) for f in floats)
    socket.socket(type=socket.SOCK_DGRAM).sendto(msg, ("127.0.0.1", port))

def xdo(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=10)

# Space as xdotool sends it (XTest, to the focused window), but from this process: starting an
# xdotool for each GO takes as long as the delays measured on a busy machine.
import ctypes, os
x11 = ctypes.CDLL("libX11.so.6")
xtst = ctypes.CDLL("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XFlush.argtypes = [ctypes.c_void_p]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
display = x11.XOpenDisplay(os.environ["DISPLAY"].encode())
space = x11.XKeysymToKeycode(display, x11.XStringToKeysym(b"space")) if display else 0

def press_space():
    if not display or not space:
        xdo("key", "space")
        return
    xtst.XTestFakeKeyEvent(display, space, 1, 0)
    xtst.XTestFakeKeyEvent(display, space, 0, 0)
    x11.XFlush(display)

def alive():
    try:
        return subprocess.run(["kill", "-0", str(program)]).returncode == 0
    except Exception:
        return False

def windows(name):
    r = xdo("search", "--onlyvisible", "--name", name)
    return [w for w in r.stdout.split() if w]

def windows_of_class(name):
    r = xdo("search", "--onlyvisible", "--classname", name)
    return [w for w in r.stdout.split() if w]

# The main window, then the start's notices (windows of their own, of the program's class,
# untitled where no window manager titles them): the performance notice wants its box ticked and its
# button pressed, by the mouse as an operator does; "Files Were Updated" a Return.
deadline = time.time() + 90
main = []
while time.time() < deadline and not main:
    main = windows("^Corvane - ")
    time.sleep(0.2)
if not main or not alive():
    sys.exit("first_sound_program: no main window")

def geometry(w):
    g = {}
    for line in xdo("getwindowgeometry", "--shell", w).stdout.split():
        k, _, v = line.partition("=")
        g[k] = int(v) if v.lstrip("-").isdigit() else v
    return g

for _ in range(60):
    notices = [w for w in windows_of_class("corvane") if w not in main]
    if notices:
        break
    time.sleep(0.25)
answered = 0
for _ in range(20):
    notices = [w for w in windows_of_class("corvane") if w not in main]
    if not notices:
        break
    g = geometry(notices[0])
    if g.get("WIDTH") == 500:
        xdo("mousemove", str(g["X"] + 64), str(g["Y"] + 392), "click", "1")
        time.sleep(0.4)
        xdo("mousemove", str(g["X"] + 250), str(g["Y"] + 437), "click", "1")
    else:
        xdo("mousemove", "1590", "990")
        xdo("key", "Return")
    answered += 1
    time.sleep(1.0)
left = [w for w in windows_of_class("corvane") if w not in main]
print("first_sound_program: %d notices answered, %d left" % (answered, len(left)), file=sys.stderr)
xdo("mousemove", "1590", "990")
time.sleep(3)
loaded = False

# The busy loops, on the program's cores, for the GOs.
busy = [subprocess.Popen(["taskset", "-c", os.environ["CORES"], "sh", "-c", "while :; do :; done"])
        for _ in range(int(os.environ.get("LOAD", "0")))]
if busy:
    print("first_sound_program: %d busy loops on cores %s" % (len(busy), os.environ["CORES"]), file=sys.stderr)

def end(status=0):
    sys.exit(status)

@atexit.register
def unload():
    for p in busy:
        p.kill()
        p.wait()

n = 0
for way in ways:
    osc("/zarn/volume", 0.0 if way.endswith("mix") else -100.0)
    if not loaded and way.startswith("space"):
        # Song 2 made current by one GO that is not counted.
        osc("/zarn/song/2/play")
        out.write("%d load 0 %.6f\n" % (n, time.time()))
        n += 1
        time.sleep(2.0)
    loaded = True
    for t in range(gos):
        osc("/zarn/stop")
        time.sleep(rest + 0.25)  # the stop's fade and the 0.2 s before the stream corks, then the rest
        at = time.time()
        if way.startswith("osc"):
            osc("/zarn/song/2/play")
        else:
            press_space()
        out.write("%d %s %d %.6f\n" % (n, way, t, at))
        out.flush()
        n += 1
        time.sleep(3.0)  # past the next bar's downbeat (a 3/4 bar at 144 bpm: 1.25 s)
        if not alive():
            print("first_sound_program: the program ended", file=sys.stderr)
            end(1)
osc("/zarn/stop")
time.sleep(1.0)
end()
EOF
driver=$?
kill -0 "$server" 2>/dev/null || { wait "$server"; echo "first_sound_program: the sound server ended ($?) during the run" >&2; }
kill "$program" 2>/dev/null; sleep 0.5
for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
wait 2>/dev/null
pids=()
[ "$driver" = 0 ] || { echo "first_sound_program: the driver failed; program output:" >&2; tail -n 20 "$work/program.log" >&2; exit 1; }

echo "== the sink's monitor"
analyse "$work/monitor.f32" "$work/gos.log" "$work/recording.t0"
if [ "${LOOPBACK:-0}" = 1 ]; then
  echo "== what the sink played (through the loopback)"
  analyse "$work/heard.f32" "$work/gos.log" "$work/recording.t0"
fi
