#!/usr/bin/env bash
# The Windows DLL for x64 and x86: builds veldrina.dll with mingw-w64 (presets win64, win32),
# checks each binary's tables and code, and runs the public-interface tests, the allocation-
# failure sweeps and the example against it under Wine (wine64; wine in a win32 prefix for x86),
# each in a prefix inside its build tree. An architecture whose Wine is missing gets the binary
# check alone, and says so. The programs run one at a time under Wine (their test presets),
# and a program that fails is run once more: several at once in one prefix, a 32-bit program
# once crashed at start under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

run() {  # preset, architecture, Wine loader
    local preset=$1 arch=$2 loader=$3
    if [ -x "$loader" ]; then
        cmake --workflow --preset "$preset"
    else
        echo "*** $loader is missing: $preset gets its binary check only, not the suite under Wine"
        cmake --preset "$preset" -DVELDRINA_BUILD_TESTS=OFF -DVELDRINA_BUILD_EXAMPLES=OFF
        cmake --build --preset "$preset"
        bash scripts/check-dll.sh "build/$preset/bin/veldrina.dll" "$arch"
    fi
}

run win64 x86_64 /usr/lib/wine/wine64
run win32 i686 /usr/lib/wine/wine
