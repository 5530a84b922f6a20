#!/usr/bin/env bash
# Runs every test program of a built tree under Valgrind's memcheck: invalid reads and writes,
# uses of uninitialised values and leaked blocks fail the run. Each program runs once, whole
# (not once per test case), and the programs run side by side.
#   scripts/valgrind-suite.sh [build-dir]      (default: build/default)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
jobs=${VALGRIND_JOBS:-$(nproc 2>/dev/null || echo 2)}
logdir="$build/valgrind"
rm -rf "$logdir" && mkdir -p "$logdir"

mapfile -t programs < <(find "$build/tests" -mindepth 2 -maxdepth 2 -type f -perm -u+x \
                             -not -path '*/CMakeFiles/*' | sort)
elf=()
for p in "${programs[@]}"; do
    [ "$(head -c 4 "$p" | od -An -c | tr -d ' ')" = '177ELF' ] && elf+=("$p")
done
if [ ${#elf[@]} -eq 0 ]; then
    echo "no test programs under $build/tests"; exit 1
fi

run_one() {
    local program=$1 logdir=$2
    local log="$logdir/$(basename "$program").log"
    if valgrind --tool=memcheck --error-exitcode=99 --leak-check=full \
            --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect \
            --track-origins=yes --log-file="$log" "$program" >"$log.out" 2>&1; then
        echo "clean: $program"
    else
        echo "FAILED: $program (see $log)"; tail -n 40 "$log"; tail -n 20 "$log.out"; return 1
    fi
}
export -f run_one
start=$SECONDS
status=0
printf '%s\n' "${elf[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$logdir" || status=1
echo "valgrind: ${#elf[@]} programs in $((SECONDS - start)) s"
exit $status
