#!/bin/bash
# What the main window costs on a machine like a stage laptop: the shipped program under Xvfb on
# the bundled demo show (installed, nothing left to fetch), its sound going to a private
# PulseAudio null sink. When the show-cue player linux-show-player is installed, it is measured
# the same way in the same call, its runs alternating with ours, so both see the same load.
#
#   bench/window/window-figures.sh [RUNS]            (RUNS default 5)
#
# Prints the medians, one line per program, on stdout (per-run figures and per-thread shares go
# to stderr):
#   corvane start_ms paint_ms rss_mb idle_frames idle_window_cpu idle_cpu play_frames play_cpu play_window_cpu
#           play_server_cpu renderer
#   peer    start_ms paint_ms rss_mb idle_cpu play_cpu play_server_cpu
# start_ms         process start -> main window mapped (xdotool --onlyvisible)
# paint_ms         process start -> the window shows more than 20 colours (ImageMagick import)
# rss_mb           VmRSS (MiB) 5 s after the window was mapped, stopped
# idle_frames      frames drawn by all of the program's windows over WINDOW_IDLE_S (30) s stopped,
#                  counted by uprobes on Qt Quick's renderers where perf may set them (root),
#                  else from Qt's render-loop log (qt.scenegraph.time.renderloop)
# idle_window_cpu  % of one core used by the window's own threads over those seconds: the GUI
#                  thread, the scene-graph render thread, the software rasteriser's threads
#                  (llvmpipe-*) and the X event reader
# idle_cpu         % of one core, whole process, over the same seconds
# play_frames      frames drawn over WINDOW_PLAY_S (10) s while the demo plays (OSC /zarn/play,
#                  sound heard on the sink, 1 s more); play_cpu and play_window_cpu as above
# play_server_cpu  % of one core the private sound server used over the playing seconds: what the
#                  program hands it to do (resampling a stream not at the sink's rate, its wake-ups)
# renderer         the renderer Qt used: software or opengl (the probes), or the render loop:
#                  software, threaded (GL), basic (GL) (the log)
# CPU comes from /proc/PID/task/*/schedstat (nanoseconds; clock ticks from stat where missing).
# Run it pinned to two cores of an otherwise quiet machine (taskset -c 2,3 bench/window/...),
# and compare ratios within one call, not figures across machines. QT_QUICK_BACKEND and other
# Qt variables in the environment reach the program.
#
# Environment: CORVANE_BUILD_DIR (default build/) or CORVANE_EXE; WINDOW_IDLE_S, WINDOW_PLAY_S;
# WINDOW_PEER=no leaves the peer out; WINDOW_FRAME_PROBES=no counts frames from the log;
# WINDOW_SHOTS=DIR saves our window's picture stopped (after the stopped seconds) and playing
# (after the playing ones) there, run by run, the whole window (raised over the welcome dialog
# first), to compare two builds with ImageMagick (compare -metric AE); WINDOW_PERF=DIR records our playing seconds with
# `perf record` there (playing-RUN.data; WINDOW_PERF_OPTS, "-g -F 997" by default, e.g.
# "--call-graph dwarf -F 2999" for stacks through libraries built without frame pointers;
# perf's own CPU then weighs on the figures). Needs Xvfb, xdotool, python3 and ImageMagick's
# import (scripts/setup-deps installs them); without PulseAudio the demo plays silently.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${1:-5}
idle_s=${WINDOW_IDLE_S:-30}
play_s=${WINDOW_PLAY_S:-10}
build=${CORVANE_BUILD_DIR:-$root/build}
exe=${CORVANE_EXE:-$build/corvane2_ui/corvane}
installer=$(dirname "$(dirname "$exe")")/tools/packers/show_installer
[ -x "$installer" ] || installer=$build/tools/packers/show_installer
for tool in Xvfb xdotool python3 import; do
  command -v "$tool" >/dev/null || { echo "window-figures: $tool is missing (scripts/setup-deps)" >&2; exit 1; }
done
[ -x "$exe" ] && [ -x "$installer" ] ||
  { echo "window-figures: build corvane and show_installer first (scripts/build --target corvane show_installer)" >&2; exit 1; }
peer=no
[ "${WINDOW_PEER:-yes}" != no ] && command -v linux-show-player >/dev/null && peer=yes

work=$(mktemp -d)
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  [ -n "$probe_group" ] && perf probe -q -d "$probe_group:corvane_wf_*" >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

free_port() {  # free_port udp|tcp
  python3 -c 'import socket, sys
s = socket.socket(type=socket.SOCK_DGRAM if sys.argv[1] == "udp" else socket.SOCK_STREAM)
s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])' "$1"
}

median() {  # median of the arguments, "-" skipped
  printf '%s\n' "$@" | grep -v '^-$' | grep -v '^$' | sort -g |
    awk '{ v[NR] = $1 } END { if (!NR) print "-"; else print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# One line per thread: TID NS NAME WAKES; NS is the CPU time the thread used so far, in
# nanoseconds, WAKES its voluntary context switches (its sleeps, so its wake-ups) so far.
thread_times() {
  local t ns s name hz wakes
  hz=$(getconf CLK_TCK)
  for t in /proc/"$1"/task/*; do
    name=$(tr ' ' '_' <"$t/comm" 2>/dev/null) || continue
    if read -r ns _ <"$t/schedstat" 2>/dev/null && [ "$ns" -gt 0 ] 2>/dev/null; then :; else
      s=$(cat "$t/stat" 2>/dev/null) || continue
      s=${s##*) }; set -- $s
      ns=$(( (${12} + ${13}) * 1000000000 / hz ))
    fi
    wakes=$(awk '/^voluntary_ctxt_switches:/ { print $2 }' "$t/status" 2>/dev/null)
    echo "${t##*/} $ns $name ${wakes:-0}"
  done
}

# cpu_over PID SECONDS LABEL [COUNTS]: sleeps SECONDS and prints "WHOLE WINDOW SERVER" as % of one core
# (SERVER: the private sound server's, "-" without one); the per-thread shares (% of one core, and
# wake-ups a second) and the display's X server's share go to stderr. The window's threads: the
# GUI thread (TID = PID), the scene-graph render thread, llvmpipe's rasteriser threads and the X
# event reader. COUNTS: where the frame probes' counts go, when they are set.
cpu_over() {
  local a b t0 t1
  a=$(mktemp -p "$work"); b=$(mktemp -p "$work")
  local sa=- sb=- xa xb
  t0=$(date +%s%N); thread_times "$1" >"$a"
  [ -n "$server_pid" ] && sa=$(thread_times "$server_pid" | awk '{ s += $2 } END { print s + 0 }')
  xa=$(thread_times "$x_pid" | awk '{ s += $2 } END { print s + 0 }')
  if [ -n "$probes" ] && [ -n "${4:-}" ]; then
    # The frames as the renderers' uprobes count them, for the same seconds.
    perf stat -x, $probes -p "$1" -o "$4" -- sleep "$2" >/dev/null 2>&1
  else
    sleep "$2"
  fi
  t1=$(date +%s%N); thread_times "$1" >"$b"
  [ -n "$server_pid" ] && sb=$(thread_times "$server_pid" | awk '{ s += $2 } END { print s + 0 }')
  xb=$(thread_times "$x_pid" | awk '{ s += $2 } END { print s + 0 }')
  awk -v pid="$1" -v ns="$((t1 - t0))" -v label="$3" -v sa="$sa" -v sb="$sb" -v xa="$xa" -v xb="$xb" '
    NR == FNR { before[$1] = $2; woke[$1] = $4; next }
    { d = $2 - (($1 in before) ? before[$1] : 0); if (d < 0) d = 0
      name = ($1 == pid) ? "gui" : $3
      all += d; per[name] += d; wakes[name] += $4 - (($1 in woke) ? woke[$1] : 0)
      if ($1 == pid || $3 == "QSGRenderThread" || $3 ~ /^llvmpipe/ || $3 == "QXcbEventQueue") window += d }
    END {
      line = ""
      for (k in per) if (per[k] > 0) line = line sprintf(" %s=%.2f(%d/s)", k, 100 * per[k] / ns, wakes[k] * 1e9 / ns)
      printf "window-figures:   %s threads:%s; X server %.2f\n", label, line, 100 * (xb - xa) / ns > "/dev/stderr"
      printf "%.2f %.2f %s\n", 100 * all / ns, 100 * window / ns, (sa == "-") ? "-" : sprintf("%.2f", 100 * (sb - sa) / ns)
    }' "$a" "$b"
  rm -f "$a" "$b"
}

rss_mb() { awk '/^VmRSS:/ { printf "%.1f\n", $2 / 1024; f = 1 } END { if (!f) print "-" }' "/proc/$1/status" 2>/dev/null || echo -; }

frames() { grep -ci 'frame rendered' "$1" 2>/dev/null || true; }

# Frames counted by the uprobes: probe_frames COUNTS sw|gl.
probe_frames() { awk -F, -v p="corvane_wf_$2" '$3 ~ p { n = $1 } END { print (n ~ /^[0-9]+$/) ? n : 0 }' "$1" 2>/dev/null || echo 0; }

# Frames are counted by uprobes on Qt Quick's two renderers (software and OpenGL) where perf
# may set them (root, tracefs), so that the measured program runs without the render loop's
# log: its formatting and the wall-clock reads it makes cost a few per cent of the GUI thread's
# time in every frame, which the peer does not pay. Elsewhere, or with WINDOW_FRAME_PROBES=no,
# from that log (qt.scenegraph.time.renderloop).
probes=
probe_group=
set_frame_probes() {
  local lib sw gl
  [ "${WINDOW_FRAME_PROBES:-yes}" != no ] && command -v perf >/dev/null && command -v nm >/dev/null || return 0
  # A fresh machine may not have tracefs mounted; root can mount it (it changes nothing else).
  [ -e /sys/kernel/tracing/uprobe_events ] || [ "$(id -u)" != 0 ] ||
    mount -t tracefs nodev /sys/kernel/tracing >/dev/null 2>&1
  [ -w /sys/kernel/tracing/uprobe_events ] || return 0
  lib=$(ldd "$exe" 2>/dev/null | awk '/libQt6Quick\.so/ { print $3; exit }')
  [ -n "$lib" ] && lib=$(readlink -f "$lib") || return 0
  sw=$(nm -D --defined-only "$lib" | awk '$3 ~ /^_ZN19QSGSoftwareRenderer6renderEv(@|$)/ { print $1; exit }')
  gl=$(nm -D --defined-only "$lib" | awk '$3 ~ /^_ZN16QSGBatchRenderer8Renderer6renderEv(@|$)/ { print $1; exit }')
  [ -n "$sw" ] && [ -n "$gl" ] || return 0
  probe_group=probe_$(basename "$lib" | sed 's/\.so.*//')
  perf probe -q -d "$probe_group:corvane_wf_*" >/dev/null 2>&1
  perf probe -q -x "$lib" -a "corvane_wf_sw=0x$sw" >/dev/null 2>&1 &&
    perf probe -q -x "$lib" -a "corvane_wf_gl=0x$gl" >/dev/null 2>&1 &&
    probes="-e $probe_group:corvane_wf_sw -e $probe_group:corvane_wf_gl"
  [ -n "$probes" ] || perf probe -q -d "$probe_group:corvane_wf_*" >/dev/null 2>&1
  return 0
}

heard() {  # heard SECONDS: the null sink's monitor carries sound within SECONDS
  [ "$audio" = yes ] || return 1
  timeout "$1" parec -d window_null.monitor --raw --format=s16le --rate=48000 --channels=2 --latency-msec=10 2>/dev/null |
    python3 -c 'import array, sys
while True:
    b = sys.stdin.buffer.read(9600)
    if not b: sys.exit(1)
    a = array.array("h", b[:len(b) // 2 * 2])
    if a and max(abs(min(a)), max(a)) > 64: sys.exit(0)'
}

osc_play() {  # the OSC message /zarn/play, no arguments, to 127.0.0.1:PORT
  python3 -c 'import socket, sys
a = b"/zarn/play\0"; a += b"\0" * (-len(a) % 4)
socket.socket(type=socket.SOCK_DGRAM).sendto(a + b",\0\0\0", ("127.0.0.1", int(sys.argv[1])))' "$1"
}

start_x() {  # a display of its own for one run; sets DISPLAY and x_pid
  Xvfb -displayfd 3 -screen 0 1600x1000x24 3>"$1/display" >/dev/null 2>&1 &
  x_pid=$!; pids+=("$x_pid")
  for _ in $(seq 100); do [ -s "$1/display" ] && break; sleep 0.05; done
  export DISPLAY=:$(cat "$1/display")
}

wait_window() {  # wait_window PID NAME-REGEX: sets win and start_ms (since t0) once it is viewable
  win=''; start_ms=-
  for _ in $(seq 3000); do
    win=$(xdotool search --onlyvisible --name "$2" 2>/dev/null | head -n 1)
    [ -n "$win" ] && { start_ms=$(( ($(date +%s%N) - t0) / 1000000 )); return 0; }
    kill -0 "$1" 2>/dev/null || return 1
    sleep 0.02
  done
  return 1
}

wait_paint() {  # sets paint_ms, then gives the window the screen's size, as an operator would
  paint_ms=-
  for _ in $(seq 500); do
    [ "$(import -window "$win" -format '%k' info: 2>/dev/null || echo 0)" -gt 20 ] &&
      { paint_ms=$(( ($(date +%s%N) - t0) / 1000000 )); break; }
    sleep 0.02
  done
  xdotool windowsize "$win" 1600 1000 2>/dev/null
}

shot() {  # shot FILE: our window's picture, the whole of it
  # The first start's welcome dialog lies over the window's top left, and an X server without
  # backing store gives a covered part of a window as black: the window is raised first, and
  # the picture taken once it has repainted what the dialog covered (its transport bar).
  xdotool windowraise "$win" 2>/dev/null
  for _ in $(seq 100); do
    import -window "$win" "$1" 2>/dev/null &&
      [ "$(convert "$1" -crop 300x100+20+60 -format '%[fx:maxima]' info: 2>/dev/null || echo 0)" != 0 ] && return 0
    sleep 0.05
  done
  echo "window-figures: $1 may show the dialog's place black" >&2
}

sleep_until() {  # sleep_until NS (date +%s%N)
  local left=$(( $1 - $(date +%s%N) ))
  [ "$left" -gt 0 ] && sleep "$(awk -v n="$left" 'BEGIN { printf "%.3f", n / 1e9 }')"
}

stop_run() {  # stop_run PID...: the program, then the display
  local p
  for p in "$@" "$x_pid"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
}

set_frame_probes

# A private PulseAudio server for the whole call, its default sink a 48 kHz stereo null sink.
audio=no
server_pid=
if command -v pulseaudio >/dev/null && command -v pactl >/dev/null; then
  mkdir -p "$work/pa/home" "$work/pa/run"; chmod 700 "$work/pa/run"
  HOME=$work/pa/home XDG_RUNTIME_DIR=$work/pa/run XDG_CONFIG_HOME=$work/pa/home/.config \
    pulseaudio --daemonize=no --exit-idle-time=-1 --system=false -n \
      --load="module-native-protocol-unix auth-anonymous=1 socket=$work/pa/native" \
      --load="module-null-sink sink_name=window_null rate=48000 channels=2" >"$work/pa.log" 2>&1 &
  server_pid=$!; pids+=("$server_pid")
  export PULSE_SERVER=unix:$work/pa/native
  for _ in $(seq 50); do pactl info >/dev/null 2>&1 && { audio=yes; break; }; sleep 0.1; done
  [ "$audio" = yes ] && pactl set-default-sink window_null
fi
[ "$audio" = yes ] || { unset PULSE_SERVER; server_pid=; echo "window-figures: no PulseAudio server: the demo plays silently" >&2; }

# ours RUN: one measured start of the program; appends its figures to the arrays below.
declare -a S G R IF IW IC PF PC PW PS
renderer=-
ours() {
  local d=$work/ours$1 data port p idle play heard_it
  mkdir -p "$d/home/.config" "$d/home/.cache" "$d/run"; chmod 700 "$d/run"
  data=$d/home/.local/share/corvane
  mkdir -p "$data"
  cp -R "$root/demo/server-root" "$data/demo-server-root"
  "$installer" --root "$data/demo-server-root" --data "$data" >"$d/installer.log" 2>&1 ||
    { echo "window-figures: show_installer failed: $(tail -n 1 "$d/installer.log")" >&2; return 1; }
  port=$(free_port udp)
  printf '{\n    "oscEnabled": true,\n    "oscListenPort": %s,\n    "version": "1.0"\n}\n' "$port" >"$data/osc_settings.zarn"
  start_x "$d"
  local env=(env HOME="$d/home" XDG_RUNTIME_DIR="$d/run" XDG_CONFIG_HOME="$d/home/.config"
             XDG_CACHE_HOME="$d/home/.cache" XDG_DATA_HOME="$d/home/.local/share")
  # The first start fetches the show through the download window; the measured one is the next.
  t0=$(date +%s%N)
  "${env[@]}" "$exe" >"$d/warmup.log" 2>&1 &
  p=$!; pids+=("$p")
  wait_window "$p" '^Corvane( - .*)?$' || { echo "window-figures: no main window on the first start" >&2; stop_run "$p"; return 1; }
  sleep 2; kill "$p"; wait "$p" 2>/dev/null; sleep 1
  t0=$(date +%s%N)
  local rules=${QT_LOGGING_RULES:-}
  [ -n "$probes" ] || rules="qt.scenegraph.time.renderloop=true${rules:+;$rules}"
  "${env[@]}" ${rules:+QT_LOGGING_RULES="$rules"} "$exe" >"$d/out.log" 2>"$d/err.log" &
  p=$!; pids+=("$p")
  wait_window "$p" '^Corvane( - .*)?$' || { echo "window-figures: no main window" >&2; stop_run "$p"; return 1; }
  wait_paint
  sleep_until $(( t0 + start_ms * 1000000 + 5000000000 ))
  R+=("$(rss_mb "$p")")
  local f0 f1
  f0=$(frames "$d/err.log")
  read -r idle idle_window _ <<<"$(cpu_over "$p" "$idle_s" stopped "$d/idle.counts")"
  f1=$(frames "$d/err.log")
  [ -n "$probes" ] && { f0=0; f1=$(( $(probe_frames "$d/idle.counts" sw) + $(probe_frames "$d/idle.counts" gl) )); }
  IF+=("$((f1 - f0))"); IC+=("$idle"); IW+=("$idle_window")
  [ -n "${WINDOW_SHOTS:-}" ] && mkdir -p "$WINDOW_SHOTS" && shot "$WINDOW_SHOTS/stopped-$1.png"
  osc_play "$port"
  heard_it=no; heard 3 && heard_it=yes
  sleep 1
  f0=$(frames "$d/err.log")
  local perf_pid=
  if [ -n "${WINDOW_PERF:-}" ]; then
    mkdir -p "$WINDOW_PERF"
    perf record -q ${WINDOW_PERF_OPTS:--g -F 997} -p "$p" -o "$WINDOW_PERF/playing-$1.data" >/dev/null 2>&1 &
    perf_pid=$!
  fi
  read -r play play_window play_server <<<"$(cpu_over "$p" "$play_s" playing "$d/play.counts")"
  [ -n "$perf_pid" ] && { kill -INT "$perf_pid"; wait "$perf_pid" 2>/dev/null; }
  f1=$(frames "$d/err.log")
  if [ -n "$probes" ]; then
    f0=0; f1=$(( $(probe_frames "$d/play.counts" sw) + $(probe_frames "$d/play.counts" gl) ))
    if [ "$(probe_frames "$d/play.counts" sw)" -gt 0 ]; then renderer=software
    elif [ "$(probe_frames "$d/play.counts" gl)" -gt 0 ]; then renderer=opengl; fi
  fi
  [ -n "${WINDOW_SHOTS:-}" ] && shot "$WINDOW_SHOTS/playing-$1.png"
  [ "$heard_it" = yes ] || [ "$audio" = no ] || play=-
  if ! kill -0 "$p" 2>/dev/null; then
    echo "window-figures: the program ended while it played: $(tail -n 2 "$d/err.log" | tr '\n' ' ')" >&2
    play=-; play_window=-
  fi
  PF+=("$((f1 - f0))"); PC+=("$play"); PW+=("$play_window"); PS+=("$play_server")
  S+=("$start_ms"); G+=("$paint_ms")
  if [ -n "$probes" ]; then :
  elif grep -qi "'software' renderloop" "$d/err.log"; then renderer=software
  elif grep -q 'qt.scenegraph.time.renderloop: .*render thread' "$d/err.log"; then renderer=threaded
  elif grep -qi "'basic' renderloop" "$d/err.log"; then renderer=basic; fi
  echo "window-figures: corvane run $1: start_ms=$start_ms paint_ms=$paint_ms rss_mb=${R[-1]} idle_frames=${IF[-1]}" \
       "idle_window_cpu=$idle_window idle_cpu=$idle play_frames=${PF[-1]} play_cpu=$play" \
       "play_window_cpu=$play_window play_server_cpu=$play_server heard=$heard_it renderer=$renderer" >&2
  stop_run "$p"
}

# peer RUN: the peer on one cue playing the demo's first song, through its XML-RPC remote.
declare -a LS LG LR LI LP LPS
peer() {
  local d=$work/peer$1 port cfg p idle play
  mkdir -p "$d/home/.linux_show_player" "$d/run"; chmod 700 "$d/run"
  port=$(free_port tcp)
  cfg=$(dpkg -L linux-show-player 2>/dev/null | grep '/lisp/default.cfg$' | head -n 1)
  [ -f "$cfg" ] || { echo "window-figures: the peer's default.cfg was not found" >&2; return 1; }
  sed -e "s/^BindIp *=.*/BindIp = 127.0.0.1/" -e "s/^BindPort *=.*/BindPort = $port/" \
      -e "s/^DiscoverPort *=.*/DiscoverPort = $(free_port udp)/" "$cfg" >"$d/home/.linux_show_player/config.cfg"
  python3 - "$root/demo/show/audio/1.wav" "$d/session.lsp" <<'EOF'
import json, pathlib, sys
cue = {'_type_': 'MediaCue', 'id': 'cue-1', 'index': 0, 'name': '1.wav',
       'default_start_action': 'FadeInStart', 'default_stop_action': 'FadeOutStop',
       '_media_': {'pipe': ['UriInput', 'Volume', 'Equalizer10', 'DbMeter', 'AutoSink'],
                   'elements': {'UriInput': {'uri': pathlib.Path(sys.argv[1]).resolve().as_uri()}}}}
json.dump({'application': {'layout': 'List Layout'}, 'cues': [cue], 'plugins': {}}, open(sys.argv[2], 'w'))
EOF
  start_x "$d"
  t0=$(date +%s%N)
  HOME=$d/home XDG_RUNTIME_DIR=$d/run XDG_CONFIG_HOME=$d/home/.config XDG_CACHE_HOME=$d/home/.cache \
    XDG_DATA_HOME=$d/home/.local/share linux-show-player -f "$d/session.lsp" >"$d/out.log" 2>&1 &
  p=$!; pids+=("$p")
  wait_window "$p" '^Linux Show Player$' || { echo "window-figures: the peer showed no window" >&2; stop_run "$p"; return 1; }
  wait_paint
  sleep_until $(( t0 + start_ms * 1000000 + 5000000000 ))
  LR+=("$(rss_mb "$p")")
  read -r idle _ <<<"$(cpu_over "$p" "$idle_s" "peer stopped")"
  # Its remote answers once the session is loaded.
  for _ in $(seq 100); do
    python3 -c 'import sys, xmlrpc.client as x; x.ServerProxy("http://127.0.0.1:%s" % sys.argv[1]).execute(0)' "$port" \
      2>/dev/null && break
    sleep 0.1
  done
  local heard_it=no; heard 3 && heard_it=yes
  sleep 1
  read -r play _ play_server <<<"$(cpu_over "$p" "$play_s" "peer playing")"
  [ "$heard_it" = yes ] || [ "$audio" = no ] || play=-
  LS+=("$start_ms"); LG+=("$paint_ms"); LI+=("$idle"); LP+=("$play"); LPS+=("$play_server")
  echo "window-figures: peer run $1: start_ms=$start_ms paint_ms=$paint_ms rss_mb=${LR[-1]} idle_cpu=$idle" \
       "play_cpu=$play play_server_cpu=$play_server heard=$heard_it" >&2
  stop_run "$p"
}

echo "window-figures: $exe, $runs runs, ${idle_s} s stopped, ${play_s} s playing; peer: $peer; sound: $audio;" \
     "frames counted by $([ -n "$probes" ] && echo uprobes || echo "the render loop's log")" >&2
for run in $(seq "$runs"); do
  ours "$run"
  [ "$peer" = yes ] && peer "$run"
  sleep 1
done

echo "corvane start_ms=$(median "${S[@]}") paint_ms=$(median "${G[@]}") rss_mb=$(median "${R[@]}")" \
     "idle_frames=$(median "${IF[@]}") idle_window_cpu=$(median "${IW[@]}") idle_cpu=$(median "${IC[@]}")" \
     "play_frames=$(median "${PF[@]}") play_cpu=$(median "${PC[@]}") play_window_cpu=$(median "${PW[@]}")" \
     "play_server_cpu=$(median "${PS[@]}") renderer=$renderer"
[ "$peer" = yes ] &&
  echo "peer    start_ms=$(median "${LS[@]}") paint_ms=$(median "${LG[@]}") rss_mb=$(median "${LR[@]}")" \
       "idle_cpu=$(median "${LI[@]}") play_cpu=$(median "${LP[@]}") play_server_cpu=$(median "${LPS[@]}")"
exit 0
