#!/usr/bin/env bash
# Builds and runs every test from a fresh clone: the default build, the whole suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, and the kernel profile. Installs the Debian
# packages the project needs when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs
export CTEST_PARALLEL_LEVEL=$jobs

for preset in default sanitize kernel; do
    echo "=== ${preset} ==="
    cmake --workflow --preset "$preset"
done
echo "=== all configurations passed ==="
