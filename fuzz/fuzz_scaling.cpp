// The bitmap-to-binary conversion with scaling: source bitmaps, output sizes (now and then where
// the fixed-point steps run out of fraction bits), threshold matrices and flags drawn from the
// input, the output planes in a heap block of exactly their size. Calls that convert and whose
// output is small are run again with the reference row writer on a copy of the output as it was
// before the call: every byte and the result must agree.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../tests/screen/reference_scaling.h"

#include "bitmap_args.h"
#include "cache_state.h"
#include "drawn_transform.h"
#include "harness.h"
#include "matrix_set.h"
#include "screen/screening.h"
#include "transform_image.h"
#include "veldrina/veldrina.h"

namespace {

using vfuzz::Bitmap;
using vfuzz::Block;
using vfuzz::DrawBitmap;
using vfuzz::DrawLayout;
using vfuzz::DrawWidth;
using vfuzz::Input;

constexpr size_t kSmallOutput = 64 * 1024;

void CallWithScaling(ColorTransform* t, Input& in) {
    const int32_t layout = in.OneIn(8) ? DrawLayout(in) : 2;
    int32_t width = DrawWidth(in);
    int32_t height = vfuzz::DrawHeight(in, 8);
    const bool tall = in.OneIn(32);
    if (tall) {  // a tall, narrow source onto a few rows
        width = 1 + static_cast<int32_t>(in.Below(8));
        height = (100 + static_cast<int32_t>(in.Below(3000))) * (in.OneIn(2) ? 1 : -1);
    }
    const int64_t rows = vfuzz::RowsOf(height);
    const int64_t rowBytes = width > 0 ? width * 4 : 0;
    Bitmap bitmap = DrawBitmap(in, rows, rowBytes, in.OneIn(4));
    bitmap.block->Freeze();

    uint32_t dstWidth = in.Below(65);
    uint32_t dstHeight = tall ? 1 + in.Below(3) : in.Below(33);
    if (in.OneIn(64)) {
        dstWidth = 4000 + in.Below(2000);  // wide output rows
        dstHeight = in.Below(5);
    }
    if (in.OneIn(1024)) {
        dstWidth = (1u << 23) + in.Below(1u << 20);  // where the steps run out of fraction bits
        dstHeight = in.Below(2);
    }
    const size_t outBytes = size_t{4} * dstHeight * ((uint64_t{dstWidth} + 7) / 8);
    // Large outputs end where a long-lived block ends (an overrun still meets its redzone), filled
    // with one byte: mapping and filling megabytes per execution would cost more than the call.
    static const vfuzz::TailBuffer largeOut(vfuzz::kLargeCapacity);
    Block small(outBytes <= kSmallOutput ? outBytes : 0);
    uint8_t* out = outBytes <= kSmallOutput ? small.data() : largeOut.Take(outBytes);
    if (outBytes <= kSmallOutput) {
        in.Expand(out, outBytes);
    } else {
        std::memset(out, in.U8(), outBytes);
    }

    vfuzz::DrawnMatrixSet matrices;
    vfuzz::DrawMatrixSet(in, matrices);
    const uint32_t flags = in.OneIn(8) ? in.U32() : in.Below(8);
    const uint32_t unusedKind = in.U32();
    // The calls that convert (the reference writer takes over from the set-up on).
    const bool converts = layout == 2 && width > 0 && width <= 4800 && height != 0 &&
                          bitmap.first != nullptr && dstWidth != 0 && dstHeight != 0 &&
                          (flags & 0x04) == 0 && veldrina::ValidateMatrixSet(&matrices.set);
    const bool compare = converts && outBytes <= kSmallOutput;
    std::vector<uint8_t> want(compare ? out : nullptr, compare ? out + outBytes : nullptr);
    vfuzz::MaybeFailAnAllocation(in);
    const vfuzz::CacheState caches(t);
    const uint32_t got = TranslateRGBBitmapToBinaryWithScaling(
        t, bitmap.first, layout, width, height, bitmap.stride, out, unusedKind, &matrices.set,
        flags, dstWidth, dstHeight);
    if (compare) {
        caches.Restore();
        const uint32_t expected =
            vref::ScaleBitmap(vref::ScaleRow, t, bitmap.first, width, height, bitmap.stride,
                              want.data(), &matrices.set, flags, dstWidth, dstHeight);
        if (got != expected || std::memcmp(out, want.data(), outBytes) != 0) {
            std::fprintf(stderr, "the scaling conversion differs from the reference writer\n");
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    return vfuzz::RunOnDrawnTransform(
        in, "the scaling conversion",
        [](ColorTransform* t, Input& input) { CallWithScaling(t, input); });
}
