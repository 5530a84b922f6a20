#!/usr/bin/env bash
# Checks a veldrina.dll as it ships: native subsystem; exports exactly the nine functions by their
# plain names (no @N decoration on x86); imports EngAllocMem and EngFreeMem from win32k.sys and
# nothing else; no TLS directory, no .tls, .CRT or constructor sections; and no floating-point
# or vector instruction anywhere in its code.
#   check-dll.sh path/to/veldrina.dll x86_64|i686
set -euo pipefail
dll=$1
case $2 in
    x86_64) objdump=x86_64-w64-mingw32-objdump ;;
    i686) objdump=i686-w64-mingw32-objdump ;;
    *) echo "unknown architecture $2"; exit 2 ;;
esac
status=0
fail() { echo "$dll: $*"; status=1; }

headers=$($objdump -p "$dll")
sections=$($objdump -h "$dll" | awk '$1 ~ /^[0-9]+$/ {print $2}')

grep -qE '^Subsystem[[:space:]]+0+1[[:space:]]' <<<"$headers" || fail "not of the native subsystem"

# The name pointer table of the export directory.
exports=$(awk '/^\[Ordinal\/Name Pointer\] Table/ {on = 1; next} on && /^$/ {on = 0}
               on {print $NF}' <<<"$headers" | sort)
expected="CopyColorTransformMToH FreeColorTransform TranslateColors TranslateRGBBitmapBits
TranslateRGBBitmapToBinary TranslateRGBBitmapToBinaryCache TranslateRGBBitmapToBinaryWithScaling
TranslateStretchRGBBitmapToBinary TranslateStretchRGBBitmapToGrayBinary"
[ "$exports" = "$(tr ' ' '\n' <<<"$expected" | sort)" ] ||
    fail "exports are not exactly the nine:"$'\n'"$exports"
grep -q '@' <<<"$exports" && fail "decorated export names"

# Imports as "DLL member" pairs.
imports=$(awk '/DLL Name:/ {dll = $3; next} dll != "" && /^\t[0-9a-f]+\t/ {print dll, $NF}
               /^$/ {dll = ""}' <<<"$headers" | sort)
[ "$imports" = $'win32k.sys EngAllocMem\nwin32k.sys EngFreeMem' ] ||
    fail "imports are not exactly EngAllocMem and EngFreeMem from win32k.sys:"$'\n'"$imports"

tls=$(awk '/Thread Storage Directory/ {print $3, $4}' <<<"$headers")
[[ "$tls" =~ ^0+\ 0+$ ]] || fail "has a TLS directory ($tls)"
for s in $sections; do
    case $s in
        .tls* | .CRT* | .ctors* | .dtors* | .init_array* | .fini_array*) fail "has a $s section" ;;
    esac
done

# Floating point and vectors: any x87, MMX, SSE or AVX register, or an x87 or state-saving
# mnemonic, in an instruction line of the disassembly.
fp=$($objdump -d --no-show-raw-insn "$dll" | awk -F'\t' '/^ *[0-9a-f]+:\t/ {
        split($2, word, " ")
        if ((word[1] ~ /^(f|emms|ldmxcsr|stmxcsr|xsave|xrstor)/ && word[1] != "fs") ||
            $2 ~ /%(xmm|ymm|zmm|mm[0-7]|st)/) print }' | head -5)
[ -z "$fp" ] || fail "floating-point or vector instructions:"$'\n'"$fp"

[ $status -eq 0 ] && echo "$dll: native, $(wc -l <<<"$exports") exports, imports: $(tr '\n' ' ' <<<"$imports")"
exit $status
