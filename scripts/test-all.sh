#!/usr/bin/env bash
# Builds and runs every test from a fresh clone: the default build, the whole suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, the kernel profile, the 32-bit build, the
# default build's tests again under Valgrind, the Windows DLLs (binary checks, the suite under
# Wine), threads on separate copies of a transform under ThreadSanitizer, and the fuzz targets
# (their regression inputs and corpus, then a bounded run). Installs the Debian packages the
# project needs when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs
export CTEST_PARALLEL_LEVEL=$jobs

# Each step prints its wall time and the CPU time of its processes (user + system), from which
# the time on a smaller machine can be judged.
cpu_file=$(mktemp)
trap 'rm -f "$cpu_file"' EXIT
# `times` is a builtin and must run in this shell, not in a command substitution, to count this
# shell's children.
cpu_seconds() {
    awk 'NR == 2 { split($1, u, "m"); split($2, s, "m"); printf "%d", u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$cpu_file"
}
step() { echo "=== $1 ==="; step_start=$SECONDS; times >"$cpu_file"; step_cpu=$(cpu_seconds); }
step_done() {
    times >"$cpu_file"
    echo "--- $1: $((SECONDS - step_start)) s, $(($(cpu_seconds) - step_cpu)) s of CPU"
}

for preset in default sanitize kernel m32; do
    step "$preset"
    cmake --workflow --preset "$preset"
    step_done "$preset"
done

step valgrind
bash scripts/valgrind-suite.sh build/default
step_done valgrind

step windows
bash scripts/windows-suite.sh
step_done windows

step tsan
# The core's sources and the separate-copies test with ThreadSanitizer, as a project of its own.
# Its runtime wants a narrower address-space randomisation than some kernels give: run without.
cmake -S tests/threads -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/tsan
no_aslr=()
if setarch "$(uname -m)" -R true 2>/dev/null; then no_aslr=(setarch "$(uname -m)" -R); fi
TSAN_OPTIONS=halt_on_error=1 "${no_aslr[@]}" ctest --test-dir build/tsan --output-on-failure
step_done tsan

step fuzz
# FUZZ_SECONDS of fuzzing, spread over every core; a small machine fuzzes a shorter while, to keep
# the whole command within about 45 minutes on 2 cores.
export FUZZ_SECONDS=${FUZZ_SECONDS:-$(( jobs >= 8 ? 300 : 90 ))}
bash scripts/fuzz.sh build
step_done fuzz
times >"$cpu_file"
echo "=== all configurations passed: $SECONDS s, $(cpu_seconds) s of CPU ==="
