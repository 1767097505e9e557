#!/usr/bin/env bash
# How long the show falls silent across the end of a wait for the server, as heard on the null
# sink's monitor: the four transport rows of the server waits' end-to-end test, run RUNS times
# (default 5), each row's longest silence printed and their median per row. The test itself
# checks only that the show plays on (the playhead moves, sound follows): a silence measured on
# a loaded machine is the machine's underruns as much as the program's, so the figure is kept
# here, to be read side by side with a change.
#   bench/musical_ui/server_wait_silence.sh [RUNS]      (after scripts/build)
# Pin it like the CI machine: taskset -c 0,1 bench/musical_ui/server_wait_silence.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${CORVANE_BUILD_DIR:-$root/build}
runs=${1:-5}
test=$build/tests/corvane2_ui/tst_server_waits_e2e
[[ -x $test ]] || { echo "build first: $test is missing" >&2; exit 1; }
rows=("serverWait:share, listing held: transport" "serverWait:latest, file held: transport"
      "serverWait:past list, held: OSC transport" "serverWait:past fetch, file held: OSC transport")
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for ((run = 1; run <= runs; ++run)); do
  sh "$root/tests/zarn_ui/run_under_xvfb.sh" "$test" "${rows[@]}" 2>&1 \
    | sed -n 's/^QINFO  : TestServerWaits::serverWait(\(.*\)) the sink played .* silent for at most \([0-9]*\) ms.*/\1\t\2/p' \
    >>"$out"
done
# The median per row (sorted numerically by sort, not by awk, which may lack asort).
cut -f1 "$out" | sort -u | while IFS= read -r row; do
  figures=$(awk -F'\t' -v row="$row" '$1 == row { print $2 }' "$out" | sort -n)
  n=$(wc -l <<<"$figures")
  median=$(sed -n "$(( (n + 1) / 2 ))p" <<<"$figures")
  printf '%-45s silent at most (ms): %s  median %s\n' "$row" "$(tr '\n' ' ' <<<"$figures")" "$median"
done
