#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan), replays every kept regression
# input, then runs each target for a bounded time, side by side, from its generated seeds and the
# corpus left by earlier runs.
#   scripts/fuzz.sh [build-root] [seconds-per-target] [extra libFuzzer options...]
# A finding is written to <build-root>/fuzz/artifacts/<target>/; keep it under
# fuzz/regressions/<target>/ once its fault is understood.
set -euo pipefail
cd "$(dirname "$0")/.."
root=${1:-build}
seconds=${2:-60}
shift $(( $# > 2 ? 2 : $# ))
dir="$root/fuzz"
jobs=$(nproc 2>/dev/null || echo 2)

CC=clang CXX=clang++ cmake -S fuzz -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j "$jobs"
ctest --test-dir "$dir" --output-on-failure -j "$jobs"

# The core's targets, then the tools' readers (fuzz/tools/targets.cmake), each list with the
# program that writes its seeds.
list_targets() { sed -n "s/^set($1 \\(.*\\))\$/\\1/p" "$2" | tr ' ' '\n'; }
mapfile -t core_targets < <(list_targets VFUZZ_TARGETS fuzz/targets.cmake)
mapfile -t tool_targets < <(list_targets VFUZZ_TOOL_TARGETS fuzz/tools/targets.cmake)
targets=("${core_targets[@]}" "${tool_targets[@]}")
pids=()
for t in "${targets[@]}"; do
    corpus="$dir/corpus/$t"
    mkdir -p "$corpus" "$dir/artifacts/$t"
    seeder="$dir/seed_main"
    [[ " ${tool_targets[*]} " == *" $t "* ]] && seeder="$dir/tool_seed_main"
    "$seeder" "$t" "$corpus" >/dev/null
    "$dir/$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -max_len=8192 \
        -print_final_stats=1 -artifact_prefix="$dir/artifacts/$t/" "$@" "$corpus" \
        >"$dir/$t.log" 2>&1 &
    pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
    t=${targets[$i]}
    if wait "${pids[$i]}"; then
        echo "$t: $(grep -E '^#[0-9]+.*(DONE|pulse)' "$dir/$t.log" | tail -n 1)"
        grep -E 'stat::number_of_executed_units' "$dir/$t.log" || true
    else
        status=1
        echo "$t: FAILED"; grep -E 'ERROR|SUMMARY|artifact|#0 |#1 |#2 |#3 ' "$dir/$t.log" | head -n 30
    fi
done
exit $status
