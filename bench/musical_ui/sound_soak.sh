#!/usr/bin/env bash
# The sound's soak under load: the main window redrawing on a virtual X display over the real
# engine, the demo show played round and round into a private PulseAudio null sink beside a
# bare pacat stream of the same latency, with two busy processes per core on the cores it is
# pinned to. First the machine's own wake-up floor under the same load (bench_wake_latency),
# then the soak; a GUI stall of 2 s is its own, shorter run (--stall-at).
# Beside the figures it prints how the sound server's threads are scheduled (its main
# thread, which carries every client's frames between the socket and the sink's thread, is
# an ordinary one) and the time the host took the pinned cores away (steal): on a virtual
# machine that time stops even a real-time thread. SERVER_RT=1 makes the server's main
# thread real-time (SCHED_FIFO 5) for the run, to tell the server's starvation from ours.
#   bench/musical_ui/sound_soak.sh BUILD_DIR [SECONDS=600] [CORES=2,3] [extra bench_sound_soak arguments]
#   bench/musical_ui/sound_soak.sh build-bench 30 2,3 --stall-at 4
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?the build folder, configured with -DCORVANE_BUILD_BENCHMARKS=ON}" && pwd)
seconds=${2:-600}
cores=${3:-2,3}
shift $(( $# < 3 ? $# : 3 ))

busy=()
stop_busy() { for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done; }
trap stop_busy EXIT
count=$(( $(tr ',' '\n' <<<"$cores" | wc -l) * 2 ))
for _ in $(seq "$count"); do
  taskset -c "$cores" sh -c 'while :; do :; done' &
  busy+=($!)
done
echo "Load: $count busy processes on cores $cores"

# Steal time of the pinned cores, in seconds, from /proc/stat (the eighth figure, in ticks).
steal() {
  local sum=0 cpu
  for cpu in $(tr ',' ' ' <<<"$cores"); do
    sum=$(( sum + $(awk -v c="cpu$cpu" '$1 == c { print $9 }' /proc/stat) ))
  done
  echo $(( sum * 1000 / $(getconf CLK_TCK) ))
}

# Once the soak plays: the scheduling of the server the bench started, its threads one a line.
look_at_server() {
  local bench="" server="" i
  for i in $(seq 60); do
    sleep 1
    bench=$(pgrep -n -x bench_sound_soa || true)
    [ -n "$bench" ] && server=$(pgrep -n -P "$bench" -x pulseaudio || true)
    [ -n "$server" ] && break
  done
  [ -n "$server" ] || return 0
  sleep 5
  if [ "${SERVER_RT:-0}" = 1 ]; then
    chrt -f -p 5 "$server" && echo "Sound server's main thread made real-time (SCHED_FIFO 5)"
  fi
  echo "Sound server's threads (tid, class, real-time priority, nice, name):"
  ps -L -o tid=,cls=,rtprio=,ni=,comm= -p "$server" | sed 's/^/  /'
}

steal0=$(steal)
taskset -c "$cores" "$build/bench/engine/bench_wake_latency" 10
echo "Host steal on cores $cores: $(( $(steal) - steal0 )) ms in the 20 s of bench_wake_latency"
look_at_server &
looker=$!
steal0=$(steal)
taskset -c "$cores" sh "$root/tests/zarn_ui/run_under_xvfb.sh" \
  "$build/bench/musical_ui/bench_sound_soak" --seconds "$seconds" "$@"
wait "$looker" 2>/dev/null || true
echo "Host steal on cores $cores: $(( $(steal) - steal0 )) ms during the soak"
