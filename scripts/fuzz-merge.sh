#!/usr/bin/env bash
# Minimises each fuzz target's kept corpus (fuzz/corpus/<target>) together with the inputs a
# local campaign found (<build-root>/fuzz/corpus/<target>): the smallest set of inputs that
# reaches all the coverage of both replaces the kept one. Run after scripts/fuzz.sh with a long
# budget, and commit fuzz/corpus/ when it has grown.
#   scripts/fuzz-merge.sh [build-root]
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build}/fuzz"
mapfile -t targets < <(awk 'NF { print $1 }' "$dir/targets.txt")
for t in "${targets[@]}"; do
    merged=$(mktemp -d)
    found=()
    [ -d "$dir/corpus/$t" ] && found=("$dir/corpus/$t")
    mkdir -p "fuzz/corpus/$t"
    "$dir/$t" -merge=1 -timeout=20 -rss_limit_mb=2560 -max_len=8192 "$merged" \
        "fuzz/corpus/$t" "${found[@]}" >"$dir/$t.merge.log" 2>&1
    rm -rf "fuzz/corpus/$t" && mv "$merged" "fuzz/corpus/$t" && chmod 755 "fuzz/corpus/$t"
    echo "$t: $(ls "fuzz/corpus/$t" | wc -l) inputs, $(du -sk "fuzz/corpus/$t" | cut -f1) KiB"
done
