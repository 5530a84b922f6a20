#include "reference_scaling.h"

#include <cstddef>

#include "link/chain_driver.h"
#include "screen/scaling_rows.h"
#include "transform/color_transform.h"

namespace vref {

using namespace veldrina;

namespace {

constexpr int64_t kPixelBytes = 4;
constexpr int32_t kBitsPerByte = 8;
constexpr uint32_t kLeftmostBit = 0x80;

// a + (b - a) x fraction / 256, rounded towards minus infinity; fraction is 0..255.
int32_t Blend(int32_t a, int32_t b, int32_t fraction) {
    return a + (((b - a) * fraction) >> kPositionFractionBits);
}

}  // namespace

// One output row, sampled from upperRow and lowerRow with row fraction fy, into the four planes
// at outRow, against the matrix rows of the cursor.
void ScaleRow(const ScaleContext* context, int32_t fy) {
    const ThresholdMatrixSet* matrixSet = context->matrixSet;
    ScreenColumns columns = StartColumns(matrixSet);
    uint8_t* planeByte[kMatrixPlanes];
    uint32_t dots[kMatrixPlanes] = {};
    for (int p = 0; p < kMatrixPlanes; ++p) {
        planeByte[p] = context->outRow + static_cast<ptrdiff_t>(p * context->planeSize);
    }
    int32_t bit = 0;

    // The right neighbour of a one-pixel source is the pixel itself (its fraction is always 0).
    const int64_t neighbour = context->srcWidth > 1 ? kPixelBytes : 0;
    const uint32_t lastColumn = context->dstWidth - 1;
    int32_t position = 0;
    for (uint32_t i = 0; i < context->dstWidth; ++i) {
        int32_t column = context->srcWidth - 1;
        int32_t fx = 0;
        int64_t right = 0;
        if (i != lastColumn) {
            column = position >> kPositionFractionBits;
            fx = position & context->xFractionMask;
            position += context->xStep;  // set-up keeps every position within 32 bits
            right = neighbour;
        }
        const uint8_t* upper = context->upperRow + kPixelBytes * column;
        const uint8_t* lower = context->lowerRow + kPixelBytes * column;
        const uint32_t bitMask = kLeftmostBit >> bit;
        for (int k = 0; k < kMatrixPlanes; ++k) {
            const int32_t top = Blend(upper[k], upper[right + k], fx);
            const int32_t bottom = Blend(lower[k], lower[right + k], fx);
            const auto value = static_cast<uint8_t>(Blend(top, bottom, fy));
            if (IsDot<ScreenRule::kDirect>(value,
                                           ThresholdAt(context->screen, k, columns.column[k]))) {
                dots[k] |= bitMask;
            }
            NextColumn(matrixSet, &columns, k);
        }
        if (++bit == kBitsPerByte) {
            for (int p = 0; p < kMatrixPlanes; ++p) {
                *planeByte[p]++ = static_cast<uint8_t>(dots[p]);
                dots[p] = 0;
            }
            bit = 0;
        }
    }
    if (bit != 0) {  // the bits past the row's last pixel stay 0
        for (int p = 0; p < kMatrixPlanes; ++p) {
            *planeByte[p] = static_cast<uint8_t>(dots[p]);
        }
    }
}

uint32_t ScaleBitmap(ScaleRowWriter writer, ColorTransform* transform, const uint8_t* bits,
                     int32_t width, int32_t height, int32_t stride, uint8_t* out,
                     const ThresholdMatrixSet* matrixSet, uint32_t flags, uint32_t dstWidth,
                     uint32_t dstHeight) {
    ScaleContext context;
    if (!SetUpScaleContext(&context, transform, bits, width, height, stride, out, matrixSet, flags,
                           dstWidth, dstHeight)) {
        return 0;
    }
    SelectChainDriver(transform);
    context.upperRow = transform->scratchRow1;
    context.lowerRow = transform->scratchRow2;
    return static_cast<uint32_t>(RunScaleRows(&context, writer));
}

}  // namespace vref
