#!/usr/bin/env bash
# Instructions per destination pixel of the scaling and the stretched conversions, counted by
# callgrind over ROWS destination rows (default 256, in 64-row bands spread down each A4 page).
# Only the export's own calls are counted. Builds bench/conversion_instructions in build/release
# first unless BUILD_DIR names a build that has it. MODES defaults to every mode of the program.
#
#   bash scripts/conversion-instructions.sh [ROWS]
#   MODES="scaling stretch24" bash scripts/conversion-instructions.sh 128
set -euo pipefail
cd "$(dirname "$0")/.."
rows=${1:-256}
build=${BUILD_DIR:-build/release}
if [[ -z ${BUILD_DIR:-} ]]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELDRINA_BUILD_BENCH=ON >/dev/null
  cmake --build "$build" -j6 --target conversion_instructions >/dev/null
fi
runner="$build/bench/conversion_instructions"
modes=${MODES:-"scaling stretch1 stretch4 stretch8 stretch16 stretch24 stretch32 stretch24-up stretch24-down stretch24-mirror gray8 gray24"}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

collect_of() {
  case $1 in
    scaling) echo TranslateRGBBitmapToBinaryWithScaling ;;
    gray*) echo TranslateStretchRGBBitmapToGrayBinary ;;
    *) echo TranslateStretchRGBBitmapToBinary ;;
  esac
}

printf '%-17s %-9s %10s\n' mode page instr/px
for page in photo document; do
  for mode in $modes; do
    pixels=$(valgrind --tool=callgrind --callgrind-out-file="$out/cg" \
      --toggle-collect="$(collect_of "$mode")" "$runner" "$mode" "$page" "$rows" 2>/dev/null)
    total=$(callgrind_annotate "$out/cg" 2>/dev/null | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}')
    awk -v t="$total" -v p="$pixels" -v a="$mode" -v b="$page" \
      'BEGIN { printf "%-17s %-9s %10.1f\n", a, b, t / p }'
  done
done
