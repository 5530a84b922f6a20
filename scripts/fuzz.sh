#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan), replays every kept regression
# input and the kept corpus, then fuzzes every target side by side for a wall-clock budget
# spread over the machine's cores, from the kept corpus (fuzz/corpus/) and the generated seeds.
#   scripts/fuzz.sh [build-root] [seconds] [extra libFuzzer options...]
# seconds: the fuzzing time of the whole run (default: $FUZZ_SECONDS, else 300). Each target gets
# nproc / targets worker processes (at least one; fewer when memory is short), so a run spends
# about seconds x max(nproc, targets) CPU-seconds: more cores fuzz more in the same time.
# The targets are those the fuzz build lists in its targets.txt (every vfuzz_add_target).
# New inputs go to <build-root>/fuzz/corpus/<target>; scripts/fuzz-merge.sh minimises them into
# fuzz/corpus/. A finding is written to <build-root>/fuzz/artifacts/<target>/; keep it under
# fuzz/regressions/<target>/ once its fault is understood.
set -euo pipefail
cd "$(dirname "$0")/.."
root=${1:-build}
seconds=${2:-${FUZZ_SECONDS:-300}}
shift $(( $# > 2 ? 2 : $# ))
dir="$root/fuzz"
jobs=$(nproc 2>/dev/null || echo 2)

CC=clang CXX=clang++ cmake -S fuzz -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j "$jobs"
ctest --test-dir "$dir" --output-on-failure -j "$jobs"

# targets.txt: a line a target, its name and the program that writes its seeds.
targets=(); seeders=()
while read -r t seeder; do
    [ -n "$t" ] || continue
    targets+=("$t"); seeders+=("$seeder")
done <"$dir/targets.txt"
# Workers: one per core, at most one per GiB of available memory (a worker's peak is about half
# of that), and at least one per target.
avail_gib=$(awk '/^MemAvailable:/ { print int($2 / 1048576) }' /proc/meminfo 2>/dev/null || echo 2)
workers=$(( jobs < avail_gib ? jobs : avail_gib ))
per_target=$(( workers / ${#targets[@]} ))
(( per_target >= 1 )) || per_target=1
fork=()
(( per_target == 1 )) || fork=(-fork="$per_target")
echo "fuzzing ${#targets[@]} targets for $seconds s, $per_target worker(s) each"

pids=()
for i in "${!targets[@]}"; do
    t=${targets[$i]}
    corpus="$dir/corpus/$t"
    mkdir -p "$corpus" "$dir/artifacts/$t"
    "$dir/${seeders[$i]}" "$t" "$corpus" >/dev/null
    kept=()
    [ -d "fuzz/corpus/$t" ] && kept=("fuzz/corpus/$t")
    "$dir/$t" "${fork[@]}" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 \
        -max_len=8192 -print_final_stats=1 -artifact_prefix="$dir/artifacts/$t/" "$@" \
        "$corpus" "${kept[@]}" >"$dir/$t.log" 2>&1 &
    pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
    t=${targets[$i]}
    if wait "${pids[$i]}"; then
        echo "$t: $(grep -E '^#[0-9]+.*cov:' "$dir/$t.log" | tail -n 1)"
    else
        status=1
        echo "$t: FAILED"; grep -E 'ERROR|SUMMARY|artifact|#0 |#1 |#2 |#3 ' "$dir/$t.log" | head -n 30
    fi
done
exit $status
