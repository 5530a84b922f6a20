// TranslateRGBBitmapToBinaryWithScaling: prints an RGB bitmap at another size. Source rows are
// converted to CMYK first, then resampled bilinearly onto the output grid, screened and packed
// into four 1-bit planes C, M, Y, K that lie one after the other in `out`.
#include "link/chain_driver.h"
#include "screen/scaling_context.h"
#include "screen/scaling_rows.h"
#include "transform/color_transform.h"
#include "transform/pixel_layouts.h"

namespace veldrina {
namespace {

constexpr uint32_t kFlagNoOutput = 0x04;

}  // namespace
}  // namespace veldrina

extern "C" VELDRINA_API uint32_t VELDRINA_CALL TranslateRGBBitmapToBinaryWithScaling(
    ColorTransform* transform, const uint8_t* bits, int32_t layout, int32_t bitmapWidth,
    int32_t bitmapHeight, int32_t bitmapStride, uint8_t* out, uint32_t unusedKind,
    const ThresholdMatrixSet* matrixSet, uint32_t flags, uint32_t dstWidth, uint32_t dstHeight) {
    using namespace veldrina;
    (void)unusedKind;  // the output is always four consecutive planes

    if (bitmapWidth <= 0 || bitmapHeight == 0) {
        return 0;
    }
    if (bits == nullptr || out == nullptr || matrixSet == nullptr) {
        return 0;
    }
    if (!ValidateMatrixSet(matrixSet)) {
        return 0;
    }
    if (dstWidth == 0 || dstHeight == 0 || transform == nullptr) {
        return 0;
    }
    ScaleContext context;
    if (!SetUpScaleContext(&context, transform, bits, bitmapWidth, bitmapHeight, bitmapStride, out,
                           matrixSet, flags, dstWidth, dstHeight)) {
        return 0;
    }

    // Nothing to do: an unsupported layout, a row too wide for the scratch rows, or no output
    // wanted.
    if (layout != kLayoutRgbx || context.srcWidth > kScratchPixels ||
        (flags & kFlagNoOutput) != 0) {
        return 1;
    }

    SelectChainDriver(transform);
    context.upperRow = transform->scratchRow1;
    context.lowerRow = transform->scratchRow2;
    return static_cast<uint32_t>(RunScaleRows(&context, ScaleRow));
}
