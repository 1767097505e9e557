#!/usr/bin/env bash
# The build of the test programs alone: their moc steps, compiles and links, with every
# library they link already built.
#   bench/tools/test-build-time.sh [build dir]   (default: build)
# Builds everything that is not a test program first (-j3), removes the test programs'
# objects, moc output and executables, then rebuilds them pinned to two cores
# (CORVANE_BENCH_CPUS, default 6,7) with -j2 and prints user+sys, wall time and the steps.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
cpus=${CORVANE_BENCH_CPUS:-6,7}
[[ -f $build/build.ninja ]] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# The target list below is read from build.ninja: bring it up to date with the sources first.
ninja -C "$build" build.ninja >/dev/null

# Executables under tests/ (their link edges name their target), and every other target.
mapfile -t edges < <(grep -oE '^build [^:]+: CXX_(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY)_LINKER__\S+' \
  "$build/build.ninja" | sed -E 's/^build ([^:]+): CXX_(\S+)_LINKER__(\S+)_[A-Za-z]+$/\3 \2 \1/')
tests=() others=()
for edge in "${edges[@]}"; do
  read -r target kind output <<<"$edge"
  if [[ $kind == EXECUTABLE && $output == tests/* ]]; then tests+=("$target"); else others+=("$target"); fi
done
# Object libraries have no link edge: the tests' header set and the helpers built as objects.
for target in corvane_test_pch corvane_allocation_counter corvane_packager_plugin; do
  grep -q "^build $target: phony" "$build/build.ninja" && others+=("$target")
done
ninja -C "$build" -j3 "${others[@]}" >/dev/null

# Forget the test programs' own outputs, so that ninja makes them again.
for target in "${tests[@]}"; do
  dir=$(grep -oE "^build [^:]+/$target: CXX_EXECUTABLE_LINKER__" "$build/build.ninja" | sed -E 's/^build (.*)\/[^/]+: .*/\1/')
  find "$build/$dir/CMakeFiles/$target.dir" -name '*.o' -delete
  rm -rf "$build/$dir/${target}_autogen" "$build/$dir/$target"
done

log=$(mktemp)
taskset -c "$cpus" /usr/bin/time -f '%U %S %e' -o "$log.time" ninja -C "$build" -j2 "${tests[@]}" >"$log"
read -r user sys wall <"$log.time"
steps=$(grep -cE '^\[[0-9]+/[0-9]+\]' "$log" || true)
compiles=$(grep -cE '^\[[0-9]+/[0-9]+\] Building CXX' "$log" || true)
mocs=$(grep -cE '^\[[0-9]+/[0-9]+\] Automatic MOC' "$log" || true)
links=$(grep -cE '^\[[0-9]+/[0-9]+\] Linking CXX executable' "$log" || true)
echo "test programs: ${#tests[@]}; steps: $steps ($compiles compiles, $mocs moc, $links links)"
echo "user+sys: $(echo "$user + $sys" | bc) s (user $user, sys $sys); wall: $wall s (cpus $cpus, -j2)"
rm -f "$log" "$log.time"
