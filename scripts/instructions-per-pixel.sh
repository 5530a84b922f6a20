#!/usr/bin/env bash
# Instructions per pixel of the benchmark paths, counted by callgrind over ROWS rows (default
# 512, in 64-row bands spread down each A4 page). Only the path's own calls are counted:
# cmsDoTransform for Little CMS, the export for VELDRINA. Builds the program in build/release
# first unless BUILD_DIR names a build that has it.
#
#   bash scripts/instructions-per-pixel.sh [ROWS]
#
# PROGRAM is the benchmark program: page_instructions (default), whose PATHS are lcms, binary-a,
# binary-b, bitmap-bits (the default four), binary-a-generate and binary-a-ucr (engine A with K
# derived from the black table, and with under-colour removal as well) and colors
# (TranslateColors on the page's pixels); or conversion_instructions, whose paths are the
# scaling and stretched conversions, per destination pixel (scripts/conversion-instructions.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
rows=${1:-512}
program=${PROGRAM:-page_instructions}
build=${BUILD_DIR:-build/release}
if [[ -z ${BUILD_DIR:-} ]]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELDRINA_BUILD_BENCH=ON >/dev/null
  cmake --build "$build" -j6 --target "$program" >/dev/null
fi
runner="$build/bench/$program"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

collect_of() {
  case $1 in
    lcms) echo cmsDoTransform ;;
    bitmap-bits) echo TranslateRGBBitmapBits ;;
    colors) echo TranslateColors ;;
    binary-*) echo TranslateRGBBitmapToBinary ;;
    scaling) echo TranslateRGBBitmapToBinaryWithScaling ;;
    gray*) echo TranslateStretchRGBBitmapToGrayBinary ;;
    stretch*) echo TranslateStretchRGBBitmapToBinary ;;
    *) echo "no export is known for the path $1" >&2; exit 2 ;;
  esac
}

printf '%-17s %-9s %10s\n' path page instr/px
for page in photo document; do
  for path in ${PATHS:-lcms binary-a binary-b bitmap-bits}; do
    collect=$(collect_of "$path")
    pixels=$(valgrind --tool=callgrind --callgrind-out-file="$out/cg" \
      --toggle-collect="$collect" "$runner" "$path" "$page" "$rows" 2>/dev/null)
    total=$(callgrind_annotate "$out/cg" 2>/dev/null | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}')
    awk -v t="$total" -v p="$pixels" -v a="$path" -v b="$page" \
      'BEGIN { printf "%-17s %-9s %10.1f\n", a, b, t / p }'
  done
done
