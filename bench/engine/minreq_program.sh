#!/usr/bin/env bash
# What the size of the sound server's requests (minreq) costs and gives in the shipped program:
# the program under Xvfb on the demo show, its output a private PulseAudio null sink, each
# start asking another request size through CORVANE_PULSE_MINREQ_MS (docs/sound-engine.md; 0
# is the server's own choice, the program's default). The settings take turns, run after run
# (each round starts one setting later), so the machine's load falls on all alike.
#
# Each run: a fresh copy of a home where the demo is installed and was opened once; the
# program and the sound server pinned to CORES; song 1 started by OSC (/zarn/play), then from
# 1 s after its first sound on the sink's monitor, PLAY_S seconds of play: the CPU of each of
# the program's threads and of the server's (/proc/PID/task/*/schedstat), and each thread's
# voluntary context switches (its wake-ups). Then GOS trials: GO by OSC from a stopped show
# (its stream corked), the time to the first sound on the monitor (parec, 2 ms pieces,
# |sample| > 64 of 32767), 1 s of play, Stop by OSC (/zarn/stop), the time to the last sound
# before 0.3 s of silence (the stop's fade played out). The program's console gives the
# underruns it counted ("Audio underruns on ...: N", summed) and what the server granted
# ("Pulse stream buffer: ..."); the server's log gives the sink's share of the latency.
#
# The monitor records what the sink renders, its share of the latency (the last term of the
# server's "total = extra + 2*minreq + sink" line) before a device would play it: a Stop is
# heard that much later than it shows here. A GO's first frames, rewritten by a sink that rewinds (the default null sink), are
# missing from the monitor (bench/engine/first_sound_program.sh), by up to that share too.
#
#   bench/engine/minreq_program.sh BUILD_DIR [RUNS=5] [SETTINGS="0 3.33 5 10"]
#
# Environment: CORES (default 0,1), PLAY_S (default 10), GOS (default 8), NOREWINDS=1 (the
# null sink loaded with norewinds=1), KEEP=DIR (the runs' consoles, timed and marked by phase,
# and the server's log; each run's figures are on standard error), CALLBACKS=1 (root, perf: the output's write callbacks counted while
# playing, through a uprobe on PulseOutput::OnWrite; each costs a trap, some microseconds).
# Needs pulseaudio, pactl, parec, Xvfb, xdotool and python3.
#
# Figures (the shared 8-core VM, CORES 0,1, calls of 6 and 8 runs a setting with GOS 8 and one
# of 5 with CALLBACKS=1 and GOS 2, PLAY_S 10, the program's 10 ms asked): bench/engine/README.md,
# "Request size".
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?the build folder (scripts/build --target corvane show_installer)}" && pwd)
runs=${2:-5}
settings=${3:-0 3.33 5 10}
cores=${CORES:-0,1}
exe=$build/corvane2_ui/corvane
installer=$build/tools/packers/show_installer
for tool in pulseaudio pactl parec Xvfb xdotool python3 taskset; do
  command -v "$tool" >/dev/null || { echo "minreq_program: $tool is missing" >&2; exit 1; }
done
[ -x "$exe" ] && [ -x "$installer" ] || { echo "minreq_program: build corvane and show_installer first" >&2; exit 1; }

work=$(mktemp -d /tmp/minreq_program.XXXXXX)
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  if [ -n "${KEEP:-}" ]; then
    mkdir -p "$KEEP" && cp -R "$work"/logs "$work"/pa.log "$KEEP"/ 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/logs"
. "$root/bench/engine/program_rig.sh"
rig_start_sound_server mr_null minreq_program taskset -c "$cores"
server=$rig_server

# The template home: the demo installed, OSC on a free port.
template=$work/template
rig_install_demo "$template" minreq_program
port=$rig_port

rig_start_display

python3 - "$exe" "$work" "$template" "$port" "$server" "$cores" "$runs" "${PLAY_S:-10}" "${GOS:-8}" $settings <<'EOF'
import array, os, re, shutil, signal, socket, statistics, subprocess, sys, threading, time

exe, work, template, port, server, cores = sys.argv[1:7]
port, server = int(port), int(server)
runs, play_s, gos = int(sys.argv[7]), float(sys.argv[8]), int(sys.argv[9])
settings = sys.argv[10:]
RATE, CH, THRESHOLD = 48000, 2, 64

def xdo(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=10)

def windows(*how):
    return [w for w in xdo("search", "--onlyvisible", *how).stdout.split() if w]

def osc(address):  # an OSC message without arguments: padded address, then the empty type tag
    a = address.encode() + b"\0"
    a += b"\0" * (-len(a) % 4)
    socket.socket(type=socket.SOCK_DGRAM).sendto(a + b",\0\0\0", ("127.0.0.1", port))

# The monitor: each 2 ms piece's loud samples, timed by when the piece came.
st = {"first": None, "last": time.monotonic(), "armed": False}
parec = subprocess.Popen(["parec", "-d", "mr_null.monitor", "--raw", "--format=s16le", "--rate=48000", "--channels=2",
                          "--latency-msec=2"], stdout=subprocess.PIPE)

def reader():
    fd, rest = parec.stdout.fileno(), b""
    while True:
        b = os.read(fd, 65536)
        t = time.monotonic()
        if not b:
            return
        b = rest + b
        n = len(b) // 2 * 2
        b, rest = b[:n], b[n:]
        a = array.array("h", b)
        loud = [i for i in range(len(a)) if a[i] > THRESHOLD or a[i] < -THRESHOLD]
        if loud:
            if st["armed"] and st["first"] is None:
                st["first"] = t - (len(a) - loud[0]) / (RATE * CH)
            st["last"] = t - (len(a) - loud[-1]) / (RATE * CH)

threading.Thread(target=reader, daemon=True).start()

def threads(pid):  # {tid: (name, cpu ns, voluntary switches)}
    out = {}
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            base = "/proc/%d/task/%s/" % (pid, tid)
            name = open(base + "comm").read().strip()
            ns = int(open(base + "schedstat").read().split()[0])
            vol = int(re.search(r"voluntary_ctxt_switches:\s+(\d+)", open(base + "status").read()).group(1))
            out[tid] = (name, ns, vol)
        except (OSError, AttributeError):
            pass
    return out

def usage(before, after, seconds):  # {name: [cpu %, wake-ups/s]}, threads of one name summed
    u = {}
    for tid, (name, ns, vol) in after.items():
        ns0, vol0 = (before[tid][1], before[tid][2]) if tid in before else (0, 0)
        e = u.setdefault(name, [0.0, 0.0])
        e[0] += 100.0 * (ns - ns0) / 1e9 / seconds
        e[1] += (vol - vol0) / seconds
    return u

def launch(home, log, setting):
    env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=home + "/run", XDG_CONFIG_HOME=home + "/.config",
               XDG_CACHE_HOME=home + "/.cache", XDG_DATA_HOME=home + "/.local/share")
    if setting is not None:
        env["CORVANE_PULSE_MINREQ_MS"] = setting
    os.makedirs(home + "/run", mode=0o700, exist_ok=True)
    p = subprocess.Popen(["taskset", "-c", cores, exe], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    # Each console line with its time since the start, beside the phases' marks (mark()).
    started = time.monotonic()
    def copy():
        for line in p.stdout:
            with log_lock:
                log.write("%8.3f %s" % (time.monotonic() - started, line.decode(errors="replace")))
                log.flush()
    p.copier = threading.Thread(target=copy, daemon=True)
    p.copier.start()
    deadline, main = time.time() + 90, []
    while time.time() < deadline and not main and p.poll() is None:
        main = windows("--name", "^Corvane - ")
        time.sleep(0.2)
    if not main:
        p.kill()
        p.wait()
        return None
    # The start's notices, as first_sound_program.sh answers them.
    for _ in range(12):
        if [w for w in windows("--classname", "corvane") if w not in main]:
            break
        time.sleep(0.25)
    for _ in range(10):
        notices = [w for w in windows("--classname", "corvane") if w not in main]
        if not notices:
            break
        g = {}
        for line in xdo("getwindowgeometry", "--shell", notices[0]).stdout.split():
            k, _, v = line.partition("=")
            g[k] = int(v) if v.lstrip("-").isdigit() else v
        if g.get("WIDTH") == 500:
            xdo("mousemove", str(g["X"] + 64), str(g["Y"] + 392), "click", "1")
            time.sleep(0.4)
            xdo("mousemove", str(g["X"] + 250), str(g["Y"] + 437), "click", "1")
        else:
            xdo("mousemove", "1590", "990")
            xdo("key", "Return")
        time.sleep(1.0)
    xdo("mousemove", "1590", "990")
    return p

log_lock = threading.Lock()

def mark(log, phase):
    with log_lock:
        log.write("== %s\n" % phase)
        log.flush()

def quit(p):
    p.send_signal(signal.SIGTERM)
    try:
        p.wait(10)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()
    p.copier.join(5)

def wait_silence(seconds, limit=10):
    deadline = time.monotonic() + limit
    while time.monotonic() - st["last"] < seconds and time.monotonic() < deadline:
        time.sleep(0.01)

def go():  # ms from the GO's datagram to the first loud sample, or None
    st["first"], st["armed"] = None, True
    t = time.monotonic()
    osc("/zarn/play")
    while st["first"] is None and time.monotonic() - t < 3:
        time.sleep(0.001)
    st["armed"] = False
    return None if st["first"] is None else (st["first"] - t) * 1000

def stop():  # ms from the Stop's datagram to the last loud sample before 0.3 s of silence
    t = time.monotonic()
    osc("/zarn/stop")
    wait_silence(0.3, 5)
    return (st["last"] - t) * 1000 if st["last"] > t else None

# The template's first start fetches and opens the show; each run starts from a copy of it.
with open(work + "/logs/warmup.log", "w") as log:
    p = launch(template, log, None)
    if p is None:
        sys.exit("minreq_program: the warm-up start showed no main window")
    time.sleep(3)
    quit(p)
shutil.rmtree(template + "/run", ignore_errors=True)

# The write callbacks, by a uprobe (CALLBACKS=1).
probe = None
if os.environ.get("CALLBACKS") == "1":
    symbol = [l.split()[2] for l in subprocess.run(["nm", exe], capture_output=True, text=True).stdout.splitlines()
              if l.endswith("PulseOutput7OnWriteEP9pa_streammPv")]
    if symbol and subprocess.run(["perf", "probe", "-q", "-x", exe, "--no-demangle", "-a",
                                  "corvane_onwrite=" + symbol[0]]).returncode == 0:
        probe = "probe_corvane:corvane_onwrite"
    else:
        print("minreq_program: no uprobe on the write callback; not counted", file=sys.stderr)

def count_callbacks(pid, seconds):
    if not probe:
        return None
    return subprocess.Popen(["perf", "stat", "-x,", "-e", probe, "-p", str(pid), "--", "sleep", str(seconds)],
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)

def callbacks(stat):
    if stat is None:
        return None
    err = stat.communicate()[1]
    m = re.search(r"^(\d+),", err, re.M)
    return int(m.group(1)) if m else None

results = {s: [] for s in settings}
n = 0
for r in range(runs):
    order = settings[r % len(settings):] + settings[:r % len(settings)]
    for s in order:
        n += 1
        home = "%s/run%d" % (work, n)
        shutil.copytree(template, home, symlinks=True)
        logname = "%s/logs/run%02d-minreq%s.log" % (work, n, s)
        with open(logname, "w") as log:
            p = launch(home, log, s)
            row = {"setting": s}
            if p is None:
                print("run %d (%s ms): no main window" % (n, s), file=sys.stderr)
                continue
            time.sleep(3)
            mark(log, "playing")
            heard = go()
            time.sleep(1)
            stat = count_callbacks(p.pid, play_s)
            a, sa, t0 = threads(p.pid), threads(server), time.monotonic()
            time.sleep(play_s)
            b, sb, t1 = threads(p.pid), threads(server), time.monotonic()
            calls = callbacks(stat)
            row["callbacks"] = None if calls is None else calls / play_s
            row["heard"] = heard is not None
            row["threads"] = usage(a, b, t1 - t0)
            server_use = usage(sa, sb, t1 - t0).values()
            row["server"] = sum(v[0] for v in server_use)
            row["server_wakes"] = sum(v[1] for v in server_use)
            stop()
            wait_silence(1.0)
            mark(log, "trials")
            gos_ms, stops_ms = [], []
            for _ in range(gos):
                wait_silence(1.0)
                g = go()
                if g is None:
                    continue
                gos_ms.append(g)
                time.sleep(1.0)
                s_ms = stop()
                if s_ms is not None:
                    stops_ms.append(s_ms)
            row["go"], row["stop"] = gos_ms, stops_ms
            time.sleep(0.5)
            quit(p)
        text = open(logname).read()
        # Underruns while starting and playing (their line comes when the output goes idle after
        # the Stop, before the trials' mark), and during the GO and Stop trials.
        playing, _, trials = text.partition("== trials")
        count = lambda t: sum(int(m) for m in re.findall(r"Audio underruns on [^\n]*?: (\d+)", t))
        row["underruns"], row["under_trials"] = count(playing), count(trials)
        row["enlarged"] = len(re.findall(r"Audio buffer on .* enlarged", text))
        granted = re.findall(r"Pulse stream buffer: (.*)", text)
        row["granted"] = granted[0] if granted else "-"
        results[s].append(row)
        th = row["threads"]
        print("run %d (minreq %s ms): process %.2f %%, GUI %.2f %% %.0f/s, output %.2f %% %.0f/s, server %.2f %%, "
              "underruns %d+%d, write callbacks %s/s, GO %s ms, Stop %s ms" % (
                  n, s, sum(v[0] for v in th.values()), th.get("corvane", [0, 0])[0], th.get("corvane", [0, 0])[1],
                  th.get("corvane-output", [0, 0])[0], th.get("corvane-output", [0, 0])[1], row["server"],
                  row["underruns"], row["under_trials"],
                  "-" if row.get("callbacks") is None else "%.0f" % row["callbacks"], "/".join("%.1f" % g for g in row["go"]), "/".join("%.1f" % g for g in row["stop"])),
              file=sys.stderr)
        shutil.rmtree(home, ignore_errors=True)

parec.kill()
parec.wait()
if probe:
    subprocess.run(["perf", "probe", "-q", "-d", probe])

def med(v):
    return statistics.median(v) if v else float("nan")

def p90(v):
    v = sorted(v)
    return v[min(len(v) - 1, int(0.9 * len(v)))] if v else float("nan")

# The sink's share of each playback stream's latency, in the order the streams started.
sinks = re.findall(r"Final latency ([\d.]+) ms = ([\d.]+) ms \+ 2\*([\d.]+) ms \+ ([\d.]+) ms", open(work + "/pa.log").read())
print()
print("granted (first stream of each setting; the server's log: total = extra + 2*minreq + sink):")
for s in settings:
    rows = [r for r in results[s] if r.get("granted")]
    print("  minreq %-5s %s" % (s, rows[0]["granted"] if rows else "-"))
print("  server's log, distinct: " + "; ".join(sorted(set("%s = %s + 2*%s + %s ms" % x for x in sinks))))
print()
print("medians over the runs (CPU % of one core while playing, wake-ups = voluntary context switches a second)")
print("%-7s %4s %8s %8s %7s %8s %7s %8s %8s %7s %7s %6s %10s %10s" % ("minreq", "runs", "process", "GUI", "GUI/s", "output",
      "out/s", "others", "server", "srv/s", "under", "grown", "GO med/p90", "Stop med/p90"))
for s in settings:
    rows = [r for r in results[s] if r["heard"]]
    if not rows:
        print("%-7s none heard" % s)
        continue
    proc = [sum(v[0] for v in r["threads"].values()) for r in rows]
    gui = [r["threads"].get("corvane", [0, 0]) for r in rows]
    out = [r["threads"].get("corvane-output", [0, 0]) for r in rows]
    others = [p - g[0] - o[0] for p, g, o in zip(proc, gui, out)]
    gos_all = [g for r in results[s] for g in r["go"]]
    stops_all = [g for r in results[s] for g in r["stop"]]
    print("%-7s %4d %8.2f %8.2f %7.0f %8.2f %7.0f %8.2f %8.2f %7.0f %3d+%-3d %6d %5.1f/%-5.1f %5.1f/%-5.1f" % (
        s, len(rows), med(proc), med([g[0] for g in gui]), med([g[1] for g in gui]), med([o[0] for o in out]),
        med([o[1] for o in out]), med(others), med([r["server"] for r in rows]), med([r["server_wakes"] for r in rows]),
        sum(r["underruns"] for r in results[s]), sum(r["under_trials"] for r in results[s]),
        sum(r["enlarged"] for r in results[s]), med(gos_all), p90(gos_all), med(stops_all), p90(stops_all)))
calls = {s: [r["callbacks"] for r in results[s] if r.get("callbacks") is not None] for s in settings}
if any(calls.values()):
    print("write callbacks a second while playing, median: " + "; ".join("%s: %.0f" % (s, med(v)) for s, v in calls.items() if v))
print("(GO and Stop over all trials of the setting: %d a run; 'under' the underruns the program counted, summed over"
      " its runs, starting and playing + in the trials; 'grown' its buffer steps)" % gos)
# Each run's output thread against its GUI thread, which does about the same work whatever the
# request size: how much of a difference between the settings is the machine's load.
print("output thread / GUI thread, each run: " + "; ".join("%s: %s" % (s, " ".join(
    "%.2f" % (r["threads"].get("corvane-output", [0])[0] / max(r["threads"].get("corvane", [1e-9])[0], 1e-9))
    for r in results[s] if r["heard"])) for s in settings))
EOF
status=$?
kill -0 "$server" 2>/dev/null || echo "minreq_program: the sound server ended during the run" >&2
exit $status
