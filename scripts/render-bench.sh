#!/usr/bin/env bash
# End-to-end timing of `veldrina render` on an A4 page at 600 dpi (4960 x 7016) made from a
# synthetic photograph: decode, convert, raster, separations and preview, with and without the
# preview; peak memory; and a one-thread render against the parallel one, byte for byte.
# Not part of the test command. Timings on a shared machine vary: each figure is the median of
# several runs.
#   scripts/render-bench.sh [runs]      (default 5; builds build/release, works in build/bench)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
build=build/release
work=build/bench

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELDRINA_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j6 --target veldrina_cli >/dev/null
veldrina=$PWD/$build/tools/cli/veldrina
mkdir -p "$work" && cd "$work"

# Smooth fractal clouds with fine grain, enlarged from a quarter of the size: areas of slow
# gradients, edges and texture, like a photograph. Made once, kept for later runs.
if [ ! -f page.png ] || [ ! -f page.jpg ]; then
    echo "making the page (4960 x 7016) ..."
    convert -size 1240x1754 -seed 7 plasma:fractal -blur 0x1.5 -resize '4960x7016!' \
        -attenuate 0.15 +noise Gaussian -depth 8 page.png
    convert page.png -quality 92 page.jpg
fi
rgb_bytes=$((4960 * 7016 * 3))

# Median of the wall times and of the peak resident sizes of `runs` renders with these arguments.
measure() {
    local label=$1; shift
    local times=() rss=() cpu=()
    for _ in $(seq "$runs"); do
        /usr/bin/time -v "$veldrina" render "$@" -q >/dev/null 2>time.txt
        times+=("$(awk -F': ' '/Elapsed \(wall clock\)/ {split($2, t, ":"); print t[1] * 60 + t[2]}' time.txt)")
        rss+=("$(awk -F': ' '/Maximum resident set size/ {print $2}' time.txt)")
        cpu+=("$(awk -F': ' '/(User|System) time/ {s += $2} END {print s}' time.txt)")
    done
    local t m c
    median() { sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
    t=$(printf '%s\n' "${times[@]}" | median)
    m=$(printf '%s\n' "${rss[@]}" | median)
    c=$(printf '%s\n' "${cpu[@]}" | median)
    printf '%-26s %6.2f s  cpu %6.2f s  peak %6.1f MB  (runs: %s s)\n' "$label" "$t" "$c" \
        "$(echo "$m / 1024" | bc -l)" "${times[*]}"
    eval "${label//[^a-z]/_}_time=$t; ${label//[^a-z]/_}_rss=$m"
}

echo "veldrina render, A4 at 600 dpi, $(nproc) cores, median of $runs runs (load: $(cut -d' ' -f1-3 /proc/loadavg))"
for format in png jpg; do
    measure "$format with preview" "page.$format" -o "out-$format"
    measure "$format without preview" "page.$format" -o "out-$format-nopreview" --no-preview
done
measure "png one thread" page.png -o out-one --jobs 1

identical=yes
for f in raster.bin c.png m.png y.png k.png preview.png; do
    cmp -s "out-one/$f" "out-png/$f" || { identical=no; echo "differs: $f"; }
done
[ "$(ls out-one | wc -l)" -ge 7 ] || identical=no

echo
echo "RGB page: $((rgb_bytes / 1048576)) MB; goals on 16 cores: under 1.5 s, preview at most 1.3 x, peak under a quarter of the RGB page"
for format in png jpg; do
    t=${format}_with_preview_time; n=${format}_without_preview_time; m=${format}_with_preview_rss
    printf '%s: %.2f s (%s), preview costs %.2f x (%s), peak %.1f MB (%s)\n' "$format" "${!t}" \
        "$(echo "${!t} < 1.5" | bc -l | sed 's/1/met/;s/0/missed/')" "$(echo "${!t} / ${!n}" | bc -l)" \
        "$(echo "${!t} <= 1.3 * ${!n}" | bc -l | sed 's/1/met/;s/0/missed/')" "$(echo "${!m} / 1024" | bc -l)" \
        "$(echo "${!m} * 1024 * 4 < $rgb_bytes" | bc -l | sed 's/1/met/;s/0/missed/')"
done
echo "one thread and $(nproc) threads byte-identical (raster, separations, preview): $identical"
[ "$identical" = yes ]
