#include "screen/scaling_steps.h"

#include <bit>

namespace veldrina {

bool ComputeScaleAxis(uint32_t srcSize, uint32_t dstSize, int32_t shiftConstant, ScaleAxis* axis) {
    if (dstSize == 1) {
        axis->shift = kPositionFractionBits;
        axis->step = 0;
        return true;
    }
    const uint32_t srcSpan = srcSize - 1;
    const uint32_t dstSpan = dstSize - 1;
    const int32_t dstBits = static_cast<int32_t>(std::bit_width(dstSize));
    const int32_t ratioBits = static_cast<int32_t>(std::bit_width(srcSpan / dstSpan));
    // Negative for the largest sizes; those too are refused, not forced to 8.
    const int32_t shift = shiftConstant - dstBits - ratioBits;
    if (shift < kPositionFractionBits) {
        return false;
    }
    const uint64_t step = (static_cast<uint64_t>(srcSpan) << kPositionFractionBits) / dstSpan;
    // The position after the last step the loop takes; step <= lastPosition for dstSpan >= 1.
    const uint64_t lastPosition = step * dstSpan;
    if (lastPosition > static_cast<uint64_t>(INT32_MAX)) {
        return false;
    }
    axis->shift = kPositionFractionBits;
    axis->step = static_cast<int32_t>(step);
    return true;
}

}  // namespace veldrina
