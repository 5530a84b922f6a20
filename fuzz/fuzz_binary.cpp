// The bitmap-to-binary conversions at the bitmap's own size (and its second export): arguments,
// threshold matrices and bitmaps drawn from the input, every buffer of exactly the size the
// arguments describe, the transform drawn as in the transform harness and used by several calls
// in a row.
#include <cstdint>
#include <vector>

#include "bitmap_args.h"
#include "drawn_transform.h"
#include "harness.h"
#include "matrix_set.h"
#include "transform_image.h"
#include "veldrina/veldrina.h"

namespace {

using vfuzz::Bitmap;
using vfuzz::Block;
using vfuzz::Input;

void CallToBinary(ColorTransform* t, Input& in, bool cache) {
    const int32_t layout = vfuzz::DrawLayout(in);
    const int32_t width = vfuzz::DrawWidth(in);
    const int32_t height = vfuzz::DrawHeight(in, 6);
    const int64_t rows = vfuzz::RowsOf(height);
    const int64_t rowBytes = width > 0 ? width * vfuzz::PixelBytes(layout) : 0;
    Bitmap bitmap = vfuzz::DrawBitmap(in, rows, rowBytes, in.OneIn(4));
    if (layout != 2 || width <= 4800) {
        bitmap.block->Freeze();  // only wide rows of layout 2 are converted where they lie
    }

    static constexpr int32_t kKinds[] = {1, 4, 1, 4, 2, 0};
    const int32_t outputKind = in.OneIn(16) ? static_cast<int32_t>(in.U32()) : kKinds[in.Below(6)];
    const int64_t w = width > 0 ? width : 0;
    int64_t outBytes = 0;
    if (outputKind == 1) {
        outBytes = rows * ((w + 1) / 2);
    } else if (outputKind == 4) {
        outBytes = 4 * rows * ((w + 7) / 8);
    }
    Block out{size_t(outBytes)};
    in.Expand(out.data(), out.size());

    vfuzz::DrawnMatrixSet matrices;
    vfuzz::DrawMatrixSet(in, matrices);
    const uint32_t flags = in.OneIn(8) ? in.U32() : in.Below(8);
    vfuzz::MaybeFailAnAllocation(in);
    (cache ? TranslateRGBBitmapToBinaryCache : TranslateRGBBitmapToBinary)(
        t, bitmap.first, layout, width, height, bitmap.stride, out.data(), outputKind,
        &matrices.set, flags);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    return vfuzz::RunOnDrawnTransform(
        in, "the bitmap conversions",
        [](ColorTransform* t, Input& input) { CallToBinary(t, input, input.Below(2) == 0); });
}
