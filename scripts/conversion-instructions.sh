#!/usr/bin/env bash
# Instructions per destination pixel of the scaling and the stretched conversions, counted by
# callgrind over ROWS destination rows (default 256, in 64-row bands spread down each A4 page):
# scripts/instructions-per-pixel.sh with bench/conversion_instructions. MODES defaults to every
# mode of the program.
#
#   bash scripts/conversion-instructions.sh [ROWS]
#   MODES="scaling stretch24" bash scripts/conversion-instructions.sh 128
set -euo pipefail
cd "$(dirname "$0")/.."
PROGRAM=conversion_instructions \
  PATHS=${MODES:-"scaling stretch1 stretch4 stretch8 stretch16 stretch24 stretch32 stretch24-up stretch24-down stretch24-mirror gray8 gray24"} \
  exec bash scripts/instructions-per-pixel.sh "${1:-256}"
