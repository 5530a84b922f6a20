#!/usr/bin/env bash
# Runs the test programs of a built tree under Valgrind's memcheck, the library's and the
# tools' (but those named below): invalid reads
# and writes, uses of uninitialised values and leaked blocks fail the run. Each program runs once,
# whole (not once per test case), and the programs run side by side.
#   scripts/valgrind-suite.sh [build-dir]      (default: build/default)
# VALGRIND_TRACE_COMMANDS=1 traces the commands the tests run as well (off by default: tracing
# them, and the shells and Ghostscript they start, multiplies the stage's time).
# The tools' programs that build fitted 33-point transforms and render whole pages in-process
# (VALGRIND_SKIP) take ten CPU-minutes and more each under memcheck; the sanitizer build runs
# them. Under memcheck the tools are covered by their file readers on hostile input (the fuzz
# targets' replays), the screens, the parallel render and the CUPS chain.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
jobs=${VALGRIND_JOBS:-$(nproc 2>/dev/null || echo 2)}
logdir="$(cd "$build" && pwd)/valgrind"  # absolute: the commands the tests run change directory
rm -rf "$logdir" && mkdir -p "$logdir"

mapfile -t programs < <(find "$build/tests" "$build/tools" -type f -perm -u+x -path '*/tests/*' \
                             -not -path '*/CMakeFiles/*' -not -name '*.so*' 2>/dev/null | sort)
skip=" ${VALGRIND_SKIP-cli_commands_test cli_errors_test cli_flat_patch_test cli_perceived_tone_test cli_render_test cups_filter_test veldrina_tools_test veldrina_tools_pipeline_test} "
elf=()
for p in "${programs[@]}"; do
    [[ $skip == *" $(basename "$p") "* ]] && continue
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
trace=$([ "${VALGRIND_TRACE_COMMANDS:-0}" = 1 ] && echo yes || echo no)
export trace
export -f run_one
start=$SECONDS
status=0
printf '%s\n' "${elf[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$logdir" || status=1
echo "valgrind: ${#elf[@]} programs in $((SECONDS - start)) s"
exit $status
