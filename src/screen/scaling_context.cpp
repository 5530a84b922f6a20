#include "screen/scaling_context.h"

#include <cstddef>
#include <limits>

#include "common/color_space.h"
#include "screen/scaling_steps.h"
#include "transform/translate_row.h"

namespace veldrina {
namespace {

constexpr int64_t kMaxOffset = std::numeric_limits<ptrdiff_t>::max();

bool FitsInt32(int64_t v) {
    return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

// The layout read into a buffer only reads its source row; the row fetch's shape is shared
// with the conversions that may convert a source row where it lies.
uint8_t* SourceRow(const uint8_t* row) {
    return const_cast<uint8_t*>(row);
}

}  // namespace

bool ComputeScaleSteps(ScaleContext* context) {
    ScaleAxis columns;
    ScaleAxis rows;
    if (!ComputeScaleAxis(static_cast<uint32_t>(context->srcWidth), context->dstWidth,
                          kColumnShiftConstant, &columns) ||
        !ComputeScaleAxis(static_cast<uint32_t>(context->srcHeight), context->dstHeight,
                          kRowShiftConstant, &rows)) {
        return false;
    }
    context->xShift = columns.shift;
    context->xStep = columns.step;
    context->yShift = rows.shift;
    context->yStep = rows.step;
    return true;
}

bool SetUpScaleContext(ScaleContext* context, ColorTransform* transform, const uint8_t* bits,
                       int32_t bitmapWidth, int32_t bitmapHeight, int32_t bitmapStride,
                       uint8_t* out, const ThresholdMatrixSet* matrixSet, uint32_t flags,
                       uint32_t dstWidth, uint32_t dstHeight) {
    // abs(INT32_MIN) and -INT32_MIN have no 32-bit value; such a bitmap is refused.
    const int64_t srcHeight = bitmapHeight < 0 ? -int64_t{bitmapHeight} : int64_t{bitmapHeight};
    const int64_t srcRowStep = bitmapHeight < 0 ? -int64_t{bitmapStride} : int64_t{bitmapStride};
    if (!FitsInt32(srcHeight) || !FitsInt32(srcRowStep)) {
        return false;
    }
    // Stored last row first: source row 0 is the stored row abs(bitmapHeight) - 1.
    const int64_t firstRowOffset = bitmapHeight < 0 ? (srcHeight - 1) * bitmapStride : 0;
    const int64_t rowBytes = (int64_t{dstWidth} + 7) / 8;     // at most 2^29
    const int64_t planeSize = int64_t{dstHeight} * rowBytes;  // at most 2^61
    // Every address the loop forms lies within these offsets of bits and out.
    const int64_t lastRowOffset = (srcHeight - 1) * int64_t{bitmapStride};
    if (lastRowOffset > kMaxOffset || -lastRowOffset > kMaxOffset ||
        planeSize > kMaxOffset / kMatrixPlanes) {
        return false;
    }

    context->srcWidth = bitmapWidth;
    context->srcHeight = static_cast<int32_t>(srcHeight);
    context->dstWidth = dstWidth;
    context->dstHeight = dstHeight;
    context->xFractionMask = kPositionFractionMask;
    context->yFractionMask = kPositionFractionMask;
    context->upperRow = nullptr;
    context->lowerRow = nullptr;
    context->srcRow = bits + static_cast<ptrdiff_t>(firstRowOffset);
    context->outRow = out;
    context->srcRowStep = static_cast<int32_t>(srcRowStep);
    context->rowBytes = static_cast<int32_t>(rowBytes);
    context->planeSize = planeSize;
    context->matrixSet = matrixSet;
    StartScreening(matrixSet, &context->screen);
    context->transform = transform;
    context->flags = flags;
    context->copyRow = SelectRowRead(kLayoutRgbx);
    return ComputeScaleSteps(context);
}

int32_t FetchUpperRow(ScaleContext* context) {
    context->copyRow(SourceRow(context->srcRow), context->upperRow, context->srcWidth);
    return TranslateRow(context->transform, kSpaceRgb, context->upperRow, context->srcWidth,
                        kSpaceCmyk, context->flags & kRowAlreadyMatched);
}

int32_t FetchLowerRow(ScaleContext* context) {
    context->copyRow(SourceRow(context->srcRow + context->srcRowStep), context->lowerRow,
                     context->srcWidth);
    return TranslateRow(context->transform, kSpaceRgb, context->lowerRow, context->srcWidth,
                        kSpaceCmyk, context->flags & kRowAlreadyMatched);
}

}  // namespace veldrina
