// Source steps of the scaling conversion, and the sizes the 32-bit row loop refuses.
#include "screen/scaling_steps.h"

#include <cstdint>

#include <gtest/gtest.h>

namespace {

using veldrina::ComputeScaleAxis;
using veldrina::kColumnShiftConstant;
using veldrina::kRowShiftConstant;
using veldrina::ScaleAxis;

struct StepCase {
    uint32_t src;
    uint32_t dst;
    int32_t constant;
    int32_t step;
};

TEST(ScaleSteps, SpreadTheOutputEvenlyTowardsTheLastSourcePixel) {
    const StepCase cases[] = {
        {4, 7, kColumnShiftConstant, 128},     // half a source pixel per output pixel
        {7, 4, kColumnShiftConstant, 512},     // every second source pixel
        {100, 300, kColumnShiftConstant, 84},  // 99 x 256 / 299 = 84.76, truncated
        {100, 300, kRowShiftConstant, 84},
        {2, 257, kColumnShiftConstant, 1},  // the smallest non-zero step
        {5, 1, kColumnShiftConstant, 0},    // one output pixel: no step
        {1, 9, kRowShiftConstant, 0},       // one source row spread over all
        {4800, 4800, kColumnShiftConstant, 256},
        // Near the top of what fits: 12 + 12 bits leave exactly 8 for the fraction, and the
        // last position 4094 x 524544 = 2147483136 still fits 32 bits.
        {4094u * 2049u + 1u, 4095, kRowShiftConstant, 524544},
        // 23 bits of output and a ratio of 0 leave 8 bits on the columns.
        {2, (1u << 23) - 1u, kColumnShiftConstant, 0},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.src << " onto " << c.dst);
        ScaleAxis axis{-1, -1};
        ASSERT_TRUE(ComputeScaleAxis(c.src, c.dst, c.constant, &axis));
        EXPECT_EQ(axis.step, c.step);
        EXPECT_EQ(axis.shift, 8);
    }
}

TEST(ScaleSteps, RefusesSizesBeyondTheRowLoopsFixedPoint) {
    struct RefusedCase {
        uint32_t src;
        uint32_t dst;
        int32_t constant;
    };
    const RefusedCase cases[] = {
        // 24 bits of output leave 7 fraction bits on the columns.
        {2, 1u << 23, kColumnShiftConstant},
        // 2^31 - 1 rows onto 2: the shift comes out negative, and a step of 0xFFFFFE00 would
        // make every position after the first negative.
        {0x7FFFFFFFu, 2, kRowShiftConstant},
        {0x7FFFFFFFu, 2, kColumnShiftConstant},
        // The shift is 8, but the last position 4094 x 1048320 passes 2^31.
        {4095u * 4094u + 1u, 4095, kRowShiftConstant},
        // Output sizes with all 32 bits.
        {4, 0xFFFFFFFFu, kRowShiftConstant},
        {0xFFFFFFFFu, 0xFFFFFFFFu, kColumnShiftConstant},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.src << " onto " << c.dst);
        ScaleAxis axis{-1, -1};
        EXPECT_FALSE(ComputeScaleAxis(c.src, c.dst, c.constant, &axis));
        EXPECT_EQ(axis.step, -1);
    }
}

}  // namespace
