// Source steps of the scaling conversion: where each output column and row samples the source.
//
// Positions and steps are signed 32-bit fixed point with 8 fraction bits (24.8): the integer
// part (position >> 8) is the source pixel or row, the fraction (position AND 0xFF) the weight
// of its right or lower neighbour in 1/256. Output pixel 0 sits on source pixel 0 and output
// pixel i (all but the last) on position i x step, with
//
//   step = floor((source size - 1) x 256 / (output size - 1))     (0 for an output of 1)
//
// so the steps spread the output evenly towards the last source pixel, truncated; the last
// output pixel is placed on the last source pixel by the row loop itself.
//
// The row loop splits positions with a fixed 8-bit fraction and adds steps in 32 bits, so the
// sizes it can take are bounded: an axis is refused when the shift chosen for it (below) comes
// out under 8, or when its step or any position it reaches, (output size - 1) x step, would not
// fit a signed 32-bit value.
#pragma once

#include <cstdint>

namespace veldrina {

inline constexpr int32_t kPositionFractionBits = 8;
inline constexpr int32_t kPositionFractionMask = 0xFF;

// The headroom constants of the two axes: the shift of an axis is constant - bitlength(output
// size) - bitlength(integer ratio), at most 8.
inline constexpr int32_t kColumnShiftConstant = 31;
inline constexpr int32_t kRowShiftConstant = 32;

struct ScaleAxis {
    int32_t shift;  // fraction bits of the step; always kPositionFractionBits when accepted
    int32_t step;   // source step per output pixel, 24.8
};

// The step of one axis from a source size >= 1 and an output size >= 1. False (and `axis`
// untouched) when the row loop cannot take the sizes.
bool ComputeScaleAxis(uint32_t srcSize, uint32_t dstSize, int32_t shiftConstant, ScaleAxis* axis);

}  // namespace veldrina
