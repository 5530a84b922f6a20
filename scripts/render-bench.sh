#!/usr/bin/env bash
# End-to-end timing of `veldrina render` on an A4 page at 600 dpi (4960 x 7016) made from a
# synthetic photograph: decode, convert, raster, separations and preview, with and without the
# preview; the preview a valid PNG; peak memory, of the whole render and of its parts (the built-in transform built
# alone, a render through a prebuilt transform); a one-thread render against the parallel one,
# byte for byte; a header that claims 16384 x 16384 pixels, refused at once; and the install
# with its consumers (scripts/install-consumer.sh).
# Not part of the test command. Timings on a shared machine vary: each figure is the median of
# several runs, and the load is printed beside them.
#   scripts/render-bench.sh [runs]      (default 5; builds build/release, works in build/bench)
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
runs=${1:-5}
build=build/release
work=build/bench

# ImageMagick makes the page; the Debian package is installed when it is missing.
if ! convert -version 2>/dev/null | grep -q '^Version: ImageMagick'; then
    echo "installing imagemagick, which makes the page ..."
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends imagemagick >/dev/null
fi

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELDRINA_BUILD_TESTS=OFF -DVELDRINA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j6 >/dev/null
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
"$veldrina" build-transform --grid 17 -o builtin.vtf >/dev/null

median() { sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

# Median of the wall times, CPU times and peak resident sizes of `runs` runs of the command.
measure() {
    local label=$1; shift
    local times=() rss=() cpu=()
    for _ in $(seq "$runs"); do
        /usr/bin/time -v "$@" >/dev/null 2>time.txt
        times+=("$(awk -F': ' '/Elapsed \(wall clock\)/ {split($2, t, ":"); print t[1] * 60 + t[2]}' time.txt)")
        rss+=("$(awk -F': ' '/Maximum resident set size/ {print $2}' time.txt)")
        cpu+=("$(awk -F': ' '/(User|System) time/ {s += $2} END {print s}' time.txt)")
    done
    local t m c
    t=$(printf '%s\n' "${times[@]}" | median)
    m=$(printf '%s\n' "${rss[@]}" | median)
    c=$(printf '%s\n' "${cpu[@]}" | median)
    printf '%-34s %6.2f s  cpu %6.2f s  peak %6.1f MB  (runs: %s s)\n' "$label" "$t" "$c" \
        "$(echo "$m / 1024" | bc -l)" "${times[*]}"
    eval "${label//[^a-z]/_}_time=$t; ${label//[^a-z]/_}_rss=$m"
}
render() { measure "$1" "$veldrina" render "${@:2}" -q; }

echo "veldrina render, A4 at 600 dpi, $(nproc) cores, median of $runs runs (load before: $(cut -d' ' -f1-3 /proc/loadavg))"
for format in png jpg; do
    render "$format with preview" "page.$format" -o "out-$format"
    render "$format without preview" "page.$format" -o "out-$format-nopreview" --no-preview
done
render "png one thread" page.png -o out-one --jobs 1
echo "parts:"
measure "built-in transform alone" "$veldrina" build-transform --grid 17 -o builtin.vtf
for format in png jpg; do
    render "$format through a prebuilt transform" "page.$format" -o out-prebuilt --transform builtin.vtf
done
echo "(load after: $(cut -d' ' -f1-3 /proc/loadavg))"

identical=yes
for f in raster.bin c.png m.png y.png k.png preview.png; do
    cmp -s "out-one/$f" "out-png/$f" || { identical=no; echo "differs: $f"; }
done
[ "$(ls out-one | wc -l)" -ge 7 ] || identical=no

# The preview, deflated in pieces on the converting threads: every chunk's CRC, and the IDAT data
# one zlib stream (its Adler-32 checked) of exactly the image's rows.
preview=no
if command -v python3 >/dev/null; then
    preview=$(python3 - out-jpg/preview.png <<'EOF'
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n', 'no PNG signature'
at, idat, idats, width, height = 8, b'', 0, 0, 0
while at < len(data):
    length, kind = struct.unpack('>I4s', data[at:at + 8])
    body = data[at + 8:at + 8 + length]
    crc = struct.unpack('>I', data[at + 8 + length:at + 12 + length])[0]
    assert crc == zlib.crc32(kind + body), 'bad CRC'
    if kind == b'IHDR':
        width, height = struct.unpack('>II', body[:8])
    elif kind == b'IDAT':
        idat, idats = idat + body, idats + 1
    at += 12 + length
assert len(zlib.decompress(idat)) == height * (1 + 3 * width), 'rows missing'
print(f'valid ({width} x {height}, {idats} IDAT chunks, {len(data) / 1048576:.1f} MB)')
EOF
) || preview=no
fi

# A PNG of a few dozen bytes whose header claims 16384 x 16384 RGB pixels.
claim=no
if command -v python3 >/dev/null; then
    python3 - <<'EOF'
import struct, zlib
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
header = struct.pack('>IIBBBBB', 16384, 16384, 8, 2, 0, 0, 0)
with open('claim.png', 'wb') as f:
    f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(bytes(2000))) + chunk(b'IEND', b''))
EOF
    start=$(date +%s.%N)
    if ! "$veldrina" render claim.png -o out-claim -q >/dev/null 2>claim.txt; then
        claim="refused in $(echo "$(date +%s.%N) - $start" | bc -l | xargs printf '%.2f') s, nothing written: $(cut -c1-150 claim.txt)"
        [ ! -e out-claim/raster.bin ] || claim=no
    fi
fi

consumer=no
if bash "$src/scripts/install-consumer.sh" "$src/$build" >consumer.txt 2>&1; then
    consumer="runs (through find_package and pkg-config, and the installed command)"
fi

echo
echo "RGB page: $((rgb_bytes / 1048576)) MB; goals: under 1.5 s, preview at most 1.3 x, peak under a quarter of the RGB page ($((rgb_bytes / 4 / 1048576)) MB)"
for format in png jpg; do
    t=${format}_with_preview_time; n=${format}_without_preview_time; m=${format}_with_preview_rss
    printf '%s: %.2f s (%s), preview costs %.2f x (%s), peak %.1f MB (%s)\n' "$format" "${!t}" \
        "$(echo "${!t} < 1.5" | bc -l | sed 's/1/met/;s/0/missed/')" "$(echo "${!t} / ${!n}" | bc -l)" \
        "$(echo "${!t} <= 1.3 * ${!n}" | bc -l | sed 's/1/met/;s/0/missed/')" "$(echo "${!m} / 1024" | bc -l)" \
        "$(echo "${!m} * 1024 * 4 < $rgb_bytes" | bc -l | sed 's/1/met/;s/0/missed/')"
done
echo "one thread and $(nproc) threads byte-identical (raster, separations, preview): $identical"
echo "preview.png: $preview"
echo "a header claiming 16384 x 16384: $claim"
echo "installed consumer: $consumer"
[ "$identical" = yes ] && [ "$preview" != no ] && [ "$claim" != no ] && [ "$consumer" != no ]
