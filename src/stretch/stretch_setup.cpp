/*
 * Turns the caller's rectangles, bitmap header and surface into the starting points and steps a
 * stretched conversion walks by, all kept in one StretchContext. SetUpStretchGeometry checks its
 * arguments in stages, each relying on the ones before, and then derives the stretch and the first
 * plane rows. SetUpSourceRows has to follow it, because it reads the source rows and mirror flag
 * stored there and repeats none of the checks. Mirrored rectangles are swapped into ascending
 * order early, so a mirror is from then on a different start and a negated step.
 */
#include "stretch/stretch_setup.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace veldrina {
namespace {

constexpr int64_t kFixedOne = int64_t{1} << kStretchFractionBits;
constexpr int32_t kBitsPerByte = 8;

// Positions passed in here are not negative, so the shift rounds down to the source index that the
// position falls in.
int64_t FixedToIndex(int64_t position) {
    return position >> kStretchFractionBits;
}

bool HasNullArgument(const StretchArguments& args, int32_t firstPlane) {
    if (args.bits == nullptr || args.bitmapInfo == nullptr || args.sourceRect == nullptr ||
        args.destinationRect == nullptr || args.surface == nullptr || args.clipRect == nullptr ||
        args.matrixSet == nullptr) {
        return true;
    }
    for (int32_t p = firstPlane; p < kMatrixPlanes; ++p) {
        if (args.surface->planes[p] == nullptr) {
            return true;
        }
    }
    return false;
}

// Dereferences matrixSet, so HasNullArgument has to pass first. Any firstPlane other than 0 takes
// the K branch and has K's matrix alone checked.
bool MatricesAreValid(const ThresholdMatrixSet* matrixSet, int32_t firstPlane) {
    if (firstPlane == kFirstColorPlane) {
        return ValidateMatrixSet(matrixSet);
    }
    return ValidateMatrixPlane(matrixSet->planes[kBlackPlane]);
}

// The source rectangle, normalised; its mirrors are recorded. False when it is empty or not
// inside the bitmap.
bool NormaliseSource(const RECTL& rect, int64_t bitmapWidth, int64_t bitmapHeight,
                     StretchContext* context) {
    // Tested for equality, not order, since a reversed pair is a mirror and not an empty
    // rectangle.
    if (rect.left == rect.right || rect.top == rect.bottom) {
        return false;
    }
    int32_t left = rect.left;
    int32_t right = rect.right;
    int32_t top = rect.top;
    int32_t bottom = rect.bottom;
    context->srcMirroredY = top > bottom;
    if (context->srcMirroredY) {
        std::swap(top, bottom);
    }
    // Edges are half-open, so the swap keeps the same pixels: left 10 and right 4 become 4 and 10,
    // which is columns 4 to 9 read in reverse.
    context->srcMirroredX = left > right;
    if (context->srcMirroredX) {
        std::swap(left, right);
    }
    // With the edges ascending, two tests per axis bound the whole rectangle, and the 32-bit
    // subtractions below cannot overflow.
    if (left < 0 || top < 0 || right > bitmapWidth || bottom > bitmapHeight) {
        return false;
    }
    context->srcLeft = left;
    context->srcTop = top;
    context->srcBottom = bottom;
    context->srcWidth = right - left;  // 0 < width <= biWidth
    context->srcHeight = bottom - top;
    return true;
}

// The fixed-point stretch and the columns the clip needs, plus one on each side.
void SetUpStretch(StretchContext* context) {
    context->xFractionBits = kStretchFractionBits;
    context->yFractionBits = kStretchFractionBits;
    const int64_t srcWidth = context->srcWidth;
    const int64_t srcHeight = context->srcHeight;
    // Destination column d samples position d * xStep + xHalf, the source point under its centre.
    // Three source columns over six destination columns give a step of 0.5 and a half of 0.25, so
    // the positions 0.25, 0.75, 1.25 up to 2.75 take columns 0, 0, 1, 1, 2, 2. Both divisions
    // round down, which keeps the last position below srcWidth.
    context->xStep = srcWidth * kFixedOne / context->dstWidth;
    context->yStep = srcHeight * kFixedOne / context->dstHeight;
    context->xHalf = srcWidth * kFixedOne / (2 * context->dstWidth);
    context->yHalf = srcHeight * kFixedOne / (2 * context->dstHeight);

    // Ten source columns over five give a step of 2 and a half of 1. A clip with clipX 1 and
    // clipWidth 2 then samples positions 3 and 5, and one extra column on each side makes the run
    // 2 to 6, five columns. The extra columns are clamped at the edges of the source.
    const int64_t first = FixedToIndex(context->clipX * context->xStep + context->xHalf);
    const int64_t last =
        FixedToIndex((context->clipX + context->clipWidth - 1) * context->xStep + context->xHalf);
    // Both lie in 0 .. srcWidth - 1.
    const int32_t convertIndex = static_cast<int32_t>(std::max<int64_t>(first - 1, 0));
    const int32_t lastRead = static_cast<int32_t>(std::min<int64_t>(last + 1, srcWidth - 1));
    context->convertIndex = convertIndex;
    context->runLength = lastRead - convertIndex + 1;
    // Continuing with the run 2 to 6 of ten columns: readOffset is 3, so reading starts at source
    // column srcLeft + 3, which belongs at index 6. The start works out as outStart + 4 *
    // writeIndex = 36 - 12 = 24, the byte offset of pixel 6, and each step of -4 moves one pixel
    // left.
    if (context->srcMirroredX) {
        // Row-buffer index j holds source column srcLeft + srcWidth - 1 - j: the reader starts at
        // the run's rightmost index and writes leftward.
        context->readOffset = context->srcWidth - 1 - lastRead;
        context->writeIndex = -context->readOffset;
        context->outStep = -4;
        context->outStart = 4 * (srcWidth - 1);
    } else {
        context->readOffset = convertIndex;
        context->writeIndex = convertIndex;
        context->outStep = 4;
        context->outStart = 0;
    }
}

// The first visited destination row of every used plane, and the step between visited rows.
void SetUpDestinationRows(const PlaneSurface& surface, const RECTL& clip, bool mirrored,
                          int32_t firstPlane, StretchContext* context) {
    const int64_t stride = surface.stride;
    const int64_t rows =
        surface.height > 0 ? surface.height : -static_cast<int64_t>(surface.height);
    // Surface row y starts y x stride after a plane's pointer, or, for a negative height,
    // (rows - 1 - y) x stride after it.
    const int64_t rowDown = surface.height > 0 ? stride : -stride;
    // With height -4 and stride 8, rowZero is 24 and rowDown is -8, so surface row 1 lies at byte
    // 16.
    const int64_t rowZero = surface.height > 0 ? 0 : (rows - 1) * stride;
    // The clip's bottom edge is exclusive, so a mirrored walk starts one row above it and goes up.
    const int64_t firstRow = mirrored ? static_cast<int64_t>(clip.bottom) - 1 : clip.top;
    const int64_t offset = rowZero + firstRow * rowDown + clip.left / kBitsPerByte;
    context->dstRowStep = mirrored ? -rowDown : rowDown;
    for (int32_t p = firstPlane; p < kMatrixPlanes; ++p) {
        context->planeRow[p] = surface.planes[p] + static_cast<ptrdiff_t>(offset);
    }
    // Completes the byte offset above: a clip.left of 13 starts in byte 1 at bit 5.
    context->firstBit = clip.left % kBitsPerByte;
}

}  // namespace

int32_t StretchOutputMode(uint32_t polarity, uint32_t flags) {
    const bool complement = (flags & kStretchInvertOutput) != 0;
    if (polarity == 1) {
        return complement ? kModeDirectComplement : kModeDirect;
    }
    if (polarity == 0) {
        return complement ? kModeInvertedComplement : kModeInverted;
    }
    return kModeInverted;
}

// A failure can leave the context partly filled, so its contents count only after true is
// returned.
bool SetUpStretchGeometry(const StretchArguments& args, int32_t firstPlane,
                          StretchContext* context) {
    if (HasNullArgument(args, firstPlane)) {
        return false;
    }
    if (!MatricesAreValid(args.matrixSet, firstPlane)) {
        return false;
    }
    const BITMAPINFOHEADER& header = *args.bitmapInfo;
    const PlaneSurface& surface = *args.surface;
    if (header.biWidth <= 0 || header.biHeight == 0 || surface.width <= 0 || surface.height == 0) {
        return false;
    }
    context->firstPlane = firstPlane;
    context->bitmapWidth = header.biWidth;
    // Widened before negating, because the lowest 32-bit height has no positive 32-bit
    // counterpart.
    context->bitmapHeight =
        header.biHeight > 0 ? header.biHeight : -static_cast<int64_t>(header.biHeight);
    if (!NormaliseSource(*args.sourceRect, context->bitmapWidth, context->bitmapHeight, context)) {
        return false;
    }

    // A destination cannot be mirrored left to right.
    const RECTL& dst = *args.destinationRect;
    if (dst.left >= dst.right || dst.top == dst.bottom) {
        return false;
    }
    const bool dstMirrored = dst.top > dst.bottom;
    const int64_t dstTop = dstMirrored ? dst.bottom : dst.top;
    const int64_t dstBottom = dstMirrored ? dst.top : dst.bottom;

    const RECTL& clip = *args.clipRect;
    const int64_t surfaceRows =
        surface.height > 0 ? surface.height : -static_cast<int64_t>(surface.height);
    if (clip.left >= clip.right || clip.top >= clip.bottom) {
        return false;
    }
    // Keeping the clip inside the destination is what keeps clipX and clipY from being negative
    // and the sampled columns inside the source.
    if (clip.left < dst.left || clip.top < dstTop || clip.right > dst.right ||
        clip.bottom > dstBottom) {
        return false;
    }
    if (clip.left < 0 || clip.top < 0 || clip.right > surface.width || clip.bottom > surfaceRows) {
        return false;
    }

    // The destination may reach far outside the surface, so its extent and the distance to the
    // clip are taken in 64 bits.
    context->dstWidth = static_cast<int64_t>(dst.right) - dst.left;
    context->dstHeight = dstBottom - dstTop;
    context->clipWidth = clip.right - clip.left;  // inside the surface: fits
    context->clipHeight = clip.bottom - clip.top;
    context->clipX = static_cast<int64_t>(clip.left) - dst.left;
    // Counts the destination rows skipped before the first visited one, in walking order. For
    // mirrored rows 0 to 9 and a clip of rows 2 to 6, the walk begins at row 6, after 9, 8 and 7,
    // so clipY is 10 - 7 = 3.
    context->clipY = dstMirrored ? dstBottom - clip.bottom : clip.top - dstTop;
    // Needs the destination and clip sizes set just above and the source fields from
    // NormaliseSource.
    SetUpStretch(context);
    SetUpDestinationRows(surface, clip, dstMirrored, firstPlane, context);
    context->matrixSet = args.matrixSet;
    return true;
}

bool SetUpSourceRows(const StretchArguments& args, int64_t rowStride, StretchContext* context) {
    // Row steps are signed 32-bit distances.
    if (rowStride > INT32_MAX) {
        return false;
    }
    const int32_t biHeight = args.bitmapInfo->biHeight;
    const uint8_t* bits = static_cast<const uint8_t*>(args.bits);
    // Bitmap row 0 is the top row of the image; rows are stored bottom-up for a positive height.
    const int64_t rowDown = biHeight > 0 ? -rowStride : rowStride;
    // For biHeight 100, a stride of 12 and a first row of 10, rowZero is 1188 and rowDown is -12,
    // so reading starts at byte 1068.
    const int64_t rowZero = biHeight > 0 ? (static_cast<int64_t>(biHeight) - 1) * rowStride : 0;
    const int64_t firstRow =
        context->srcMirroredY ? static_cast<int64_t>(context->srcBottom) - 1 : context->srcTop;
    context->srcRowStep = context->srcMirroredY ? -rowDown : rowDown;
    context->firstSrcRow = bits + static_cast<ptrdiff_t>(rowZero + firstRow * rowDown);
    context->srcRow = context->firstSrcRow;
    return true;
}

}  // namespace veldrina
