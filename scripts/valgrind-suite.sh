#!/usr/bin/env bash
# Runs every test program of a built tree under Valgrind's memcheck, the library's and the
# tools' (the command-line tests with the `veldrina` command they run traced too): invalid reads
# and writes, uses of uninitialised values and leaked blocks fail the run. Each program runs once,
# whole (not once per test case), and the programs run side by side.
#   scripts/valgrind-suite.sh [build-dir]      (default: build/default)
# VALGRIND_TRACE_COMMANDS=0 leaves the commands the tests run untraced, which is faster.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
jobs=${VALGRIND_JOBS:-$(nproc 2>/dev/null || echo 2)}
logdir="$(cd "$build" && pwd)/valgrind"  # absolute: the commands the tests run change directory
rm -rf "$logdir" && mkdir -p "$logdir"

mapfile -t programs < <(find "$build/tests" "$build/tools" -type f -perm -u+x -path '*/tests/*' \
                             -not -path '*/CMakeFiles/*' -not -name '*.so*' 2>/dev/null | sort)
elf=()
for p in "${programs[@]}"; do
    [ "$(head -c 4 "$p" | od -An -c | tr -d ' ')" = '177ELF' ] && elf+=("$p")
done
if [ ${#elf[@]} -eq 0 ]; then
    echo "no test programs under $build/tests"; exit 1
fi

run_one() {
    local program=$1 logdir=$2
    local log="$logdir/$(basename "$program").log" start=$SECONDS
    # One log per process (%p): the program's and those of the commands it runs.
    if valgrind --tool=memcheck --error-exitcode=99 --leak-check=full \
            --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect \
            --track-origins=yes --trace-children="$trace" --log-file="$log.%p" \
            "$program" >"$log.out" 2>&1 &&
        ! grep -lE 'ERROR SUMMARY: [1-9]' "$log".[0-9]* >/dev/null; then
        echo "clean: $program ($((SECONDS - start)) s)"
    else
        echo "FAILED: $program (see $log.*)"
        for l in $(grep -lE 'ERROR SUMMARY: [1-9]' "$log".[0-9]* || ls "$log".[0-9]* | head -n 1); do
            tail -n 40 "$l"
        done
        tail -n 20 "$log.out"; return 1
    fi
}
trace=$([ "${VALGRIND_TRACE_COMMANDS:-1}" = 0 ] && echo no || echo yes)
export trace
export -f run_one
start=$SECONDS
status=0
printf '%s\n' "${elf[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$logdir" || status=1
echo "valgrind: ${#elf[@]} programs in $((SECONDS - start)) s"
exit $status
