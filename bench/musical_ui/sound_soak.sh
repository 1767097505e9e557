#!/usr/bin/env bash
# The sound's soak under load: the main window redrawing on a virtual X display over the real
# engine, the demo show played round and round into a private PulseAudio null sink beside a
# bare pacat stream of the same latency, with two busy processes per core on the cores it is
# pinned to. First the machine's own wake-up floor under the same load (bench_wake_latency),
# then the soak; a GUI stall of 2 s is its own, shorter run (--stall-at).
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

taskset -c "$cores" "$build/bench/engine/bench_wake_latency" 10
taskset -c "$cores" sh "$root/tests/zarn_ui/run_under_xvfb.sh" \
  "$build/bench/musical_ui/bench_sound_soak" --seconds "$seconds" "$@"
