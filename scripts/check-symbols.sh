#!/usr/bin/env bash
# Checks what libveldrina.so exports and imports: it exports only the nine functions, imports
# only the two memory services and memcpy/memmove/memset (besides the toolchain's weak start-up
# symbols), and has no writable data of its own.
set -euo pipefail
lib=$1
status=0

exports=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TDBRVW]$/ {print $3}' | sed 's/@.*//' | sort -u)
allowed_exports="CopyColorTransformMToH FreeColorTransform TranslateColors TranslateRGBBitmapBits
TranslateRGBBitmapToBinary TranslateRGBBitmapToBinaryCache TranslateRGBBitmapToBinaryWithScaling
TranslateStretchRGBBitmapToBinary TranslateStretchRGBBitmapToGrayBinary VELDRINA_1"
for s in $exports; do
    if ! grep -qw -- "$s" <<<"$allowed_exports"; then
        echo "unexpected export: $s"; status=1
    fi
done

imports=$(nm -D --undefined-only "$lib" | awk '{print $NF}' | sed 's/@.*//' | sort -u)
allowed_imports="EngAllocMem EngFreeMem memcpy memmove memset __cxa_finalize __gmon_start__
_ITM_registerTMCloneTable _ITM_deregisterTMCloneTable"
for s in $imports; do
    if ! grep -qw -- "$s" <<<"$allowed_imports"; then
        echo "unexpected import: $s"; status=1
    fi
done

# Writable data: only what the toolchain itself puts there.
data=$(nm --defined-only "$lib" | awk '$2 ~ /^[bBdD]$/ {print $3}' | grep -vE '^(__do_global_dtors_aux_fini_array_entry|__frame_dummy_init_array_entry|completed\.[0-9]+|__dso_handle|__TMC_END__|_DYNAMIC|_GLOBAL_OFFSET_TABLE_|__bss_start|_edata|_end|__data_start|data_start)$' || true)
if [ -n "$data" ]; then
    echo "writable data in the library:"; echo "$data"; status=1
fi

[ $status -eq 0 ] && echo "exports: $(echo $exports | wc -w), imports: $(echo $imports | tr '\n' ' ')"
exit $status
