#include "reference_render.h"

#include "screen/screening.h"
#include "stretch/stretch_setup.h"

namespace vref {
namespace {

using namespace veldrina;

constexpr uint32_t kLeftmostBit = 0x80;  // the pixel at bit position 0 of a byte
constexpr uint32_t kFullByte = 0xFF;
constexpr int32_t kBitsPerByte = 8;

// Where plane p's dots go in the ink word: C 24-31, M 16-23, Y 8-15, K 0-7.
constexpr uint32_t InkShift(int plane) {
    return static_cast<uint32_t>(24 - 8 * plane);
}

// The byte a plane receives: the bits themselves, or their complement.
template <bool kComplement>
uint8_t Written(uint32_t bits) {
    return static_cast<uint8_t>((kComplement ? ~bits : bits) & kFullByte);
}

// The destination byte as the accumulator sees it (complemented where the output is).
template <bool kComplement>
uint32_t AsAccumulated(uint8_t byte) {
    return (kComplement ? ~static_cast<uint32_t>(byte) : byte) & kFullByte;
}

template <int kFirstPlane, ScreenRule kRule, bool kComplement>
uint32_t RenderRow(const StretchContext* context) {
    // Everything the pixel loop reads is held locally: the plane stores may alias any byte.
    const uint8_t* const rowBuffer = context->rowBuffer;
    const int64_t xStep = context->xStep;
    const int32_t clipWidth = context->clipWidth;

    // keep: the bits before the run's first pixel; the run's own bits are the others.
    const uint32_t keep = (kFullByte << (kBitsPerByte - context->firstBit)) & kFullByte;
    uint32_t ownBits = ~keep & kFullByte;

    uint8_t* planeByte[kMatrixPlanes];
    uint32_t accumulator[kMatrixPlanes];
    const uint8_t* matrixRow[kMatrixPlanes];
    uint32_t matrixWidth[kMatrixPlanes];
    uint32_t column[kMatrixPlanes];
    for (int p = kFirstPlane; p < kMatrixPlanes; ++p) {
        const ThresholdPlane& plane = context->matrixSet->planes[p];
        planeByte[p] = context->planeRow[p];
        accumulator[p] = AsAccumulated<kComplement>(*planeByte[p]) & keep;
        matrixRow[p] = context->cursor.matrixRow[p];
        matrixWidth[p] = plane.width;
        column[p] = plane.xStart;  // every row starts there, whatever the clip's left edge
    }

    uint32_t ink = 0;
    int32_t bit = context->firstBit;
    int64_t position = context->clipX * xStep + context->xHalf;
    for (int32_t i = 0; i < clipWidth; ++i) {
        const uint8_t* pixel = rowBuffer + 4 * (position >> kStretchFractionBits);
        position += xStep;
        const uint32_t dotBit = kLeftmostBit >> bit;
        for (int p = kFirstPlane; p < kMatrixPlanes; ++p) {
            // Branch-free: thresholds vary from cell to cell, so a branch would mispredict.
            const uint32_t dot = IsDot<kRule>(pixel[p], matrixRow[p][column[p]]) ? 1u : 0u;
            accumulator[p] |= dotBit & (0u - dot);
            const uint32_t next = column[p] + 1;
            column[p] = next == matrixWidth[p] ? 0 : next;
        }
        if (++bit == kBitsPerByte) {
            for (int p = kFirstPlane; p < kMatrixPlanes; ++p) {
                *planeByte[p]++ = Written<kComplement>(accumulator[p]);
                ink |= (accumulator[p] & ownBits) << InkShift(p);
                accumulator[p] = 0;
            }
            ownBits = kFullByte;
            bit = 0;
        }
    }

    if (bit != 0) {
        // tail: the bits after the run's last pixel.
        const uint32_t tail = kFullByte >> bit;
        for (int p = kFirstPlane; p < kMatrixPlanes; ++p) {
            const uint32_t kept = AsAccumulated<kComplement>(*planeByte[p]) & tail;
            *planeByte[p] = Written<kComplement>(kept | accumulator[p]);
            ink |= (accumulator[p] & ~tail & ownBits) << InkShift(p);
        }
    }
    return ink;
}

template <int kFirstPlane>
RowRenderer SelectForPlanes(int32_t outputMode) {
    switch (outputMode) {
        case kModeDirect:
            return RenderRow<kFirstPlane, ScreenRule::kDirect, false>;
        case kModeDirectComplement:
            return RenderRow<kFirstPlane, ScreenRule::kDirect, true>;
        case kModeInvertedComplement:
            return RenderRow<kFirstPlane, ScreenRule::kInverted, true>;
        default:
            return RenderRow<kFirstPlane, ScreenRule::kInverted, false>;
    }
}

}  // namespace

RowRenderer SelectRowRenderer(const StretchContext& /*context*/, int32_t firstPlane,
                              int32_t outputMode) {
    return firstPlane == kBlackPlane ? SelectForPlanes<kBlackPlane>(outputMode)
                                     : SelectForPlanes<kFirstColorPlane>(outputMode);
}

}  // namespace vref
