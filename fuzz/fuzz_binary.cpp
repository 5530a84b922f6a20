// The bitmap-to-binary conversions at the bitmap's own size (and its second export): arguments,
// threshold matrices and bitmaps drawn from the input, every buffer of exactly the size the
// arguments describe, the transform drawn as in the transform harness and used by several calls
// in a row. Before each call the one-pass screening and packing is compared with the
// straightforward loops on the call's first bitmap row and matrices.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../tests/screen/reference_binary.h"

#include "bitmap_args.h"
#include "drawn_transform.h"
#include "harness.h"
#include "matrix_set.h"
#include "screen/row_binarizer.h"
#include "transform_image.h"
#include "veldrina/veldrina.h"

namespace {

using vfuzz::Bitmap;
using vfuzz::Block;
using vfuzz::Input;

// The row binarizer of the call's rule, format and bit sense against the reference loops, on
// `row` read as working pixels, two rows so that the matrix rows advance. Reads no input.
void CompareRowBinarizer(const uint8_t* row, int64_t rowBytes, const ThresholdMatrixSet& set,
                         int32_t outputKind, uint32_t flags) {
    if (row == nullptr || rowBytes < 4 || !veldrina::ValidateMatrixSet(&set)) {
        return;
    }
    const auto width = static_cast<int32_t>(rowBytes / 4);
    const bool planar = outputKind != 1;
    const bool inverted = (flags & 0x02) != 0;
    const veldrina::ScreenRule rule = veldrina::RuleForBitmapToBinary(set.polarity);
    const size_t bytesPerRow = planar ? (size_t(width) + 7) / 8 : (size_t(width) + 1) / 2;
    const uint64_t planeSize = planar ? 2 * bytesPerRow : 0;
    const size_t outBytes = planar ? 4 * size_t(planeSize) : 2 * bytesPerRow;
    std::vector<uint8_t> got(outBytes, 0x5A);
    std::vector<uint8_t> want(outBytes, 0x5A);
    veldrina::ScreenCursor gotCursor;
    veldrina::ScreenCursor wantCursor;
    veldrina::StartScreening(&set, &gotCursor);
    veldrina::StartScreening(&set, &wantCursor);
    uint32_t gotInk = 0;
    uint32_t wantInk = 0;
    const veldrina::RowBinarizer binarize = veldrina::SelectRowBinarizer(
        rule, planar ? veldrina::PackFormat::kPlanar : veldrina::PackFormat::kPacked, inverted);
    for (size_t r = 0; r < 2; ++r) {
        std::vector<uint8_t> pixels(row, row + 4 * size_t(width));
        std::vector<uint8_t> screened = pixels;
        binarize(pixels.data(), width, &set, &gotCursor, got.data() + r * bytesPerRow, planeSize,
                 &gotInk);
        vref::ScreenRow(screened.data(), width, &set, &wantCursor, rule);
        vref::PackRow(screened.data(), want.data() + r * bytesPerRow, width, planeSize, &wantInk,
                      planar, inverted);
        if (std::memcmp(pixels.data(), row, pixels.size()) != 0) {
            std::abort();  // the one-pass binarizer wrote its pixels
        }
    }
    if (got != want || gotInk != wantInk ||
        std::memcmp(&gotCursor, &wantCursor, sizeof gotCursor) != 0) {
        std::abort();
    }
}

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
    CompareRowBinarizer(rows > 0 ? bitmap.first : nullptr, rowBytes, matrices.set, outputKind,
                        flags);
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
