#!/usr/bin/env bash
# GO to first sound, this build beside an earlier commit's, alternating on one rig: the shared
# rig's latency figure (../shared/tools/our-figures.sh --latency: GO by OSC, GO by the Space key,
# and a bare pacat as the floor) run ROUNDS times for each, the earlier build first in each round,
# so that both meet the same load. Builds the earlier commit's program and show installer in a
# worktree of its own (kept in /tmp between calls). Each line printed is one run's medians.
#   bench/musical_ui/go_latency_side_by_side.sh BASE_COMMIT [ROUNDS] [TRIALS]   (after scripts/build)
# Pin it like the CI machine: taskset -c 0,1 bench/musical_ui/go_latency_side_by_side.sh e8853a8
# A run whose program did not start (the rig's display still going from the run before) prints
# dashes: read the others.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${CORVANE_BUILD_DIR:-$root/build}
base=${1:?usage: go_latency_side_by_side.sh BASE_COMMIT [ROUNDS] [TRIALS]}
rounds=${2:-3}
trials=${3:-3}
figures=$root/../shared/tools/our-figures.sh
[[ -f $figures ]] || { echo "the shared rig is missing: $figures" >&2; exit 1; }
[[ -x $build/corvane2_ui/corvane ]] || { echo "build first: $build/corvane2_ui/corvane is missing" >&2; exit 1; }
tree=/tmp/corvane-latency-base-$(git -C "$root" rev-parse --short "$base")
if [[ ! -x $tree/build/corvane2_ui/corvane ]]; then
  rm -rf "$tree"
  git -C "$root" worktree add -f --detach "$tree" "$base" >/dev/null
  cmake -S "$tree" -B "$tree/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  ninja -C "$tree/build" corvane show_installer >/dev/null
fi
for ((round = 1; round <= rounds; ++round)); do
  echo "base $base: $(OURS_EXE=$tree/build/corvane2_ui/corvane bash "$figures" --latency "$root" "$trials" 2>/dev/null | tail -n 1)"
  echo "this build: $(bash "$figures" --latency "$root" "$trials" 2>/dev/null | tail -n 1)"
done
