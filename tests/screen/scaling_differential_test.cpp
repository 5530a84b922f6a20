// The scaling conversion against its reference row writer (reference_scaling.cpp): random
// source sizes (one pixel, byte-filling and not, up to the 4800-pixel limit), output sizes
// (around multiples of the matrix widths, widths that do not fill a byte, rows around 4800),
// strides and row orders, matrix sets and flags; every output byte and the result compared.
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "differential_inputs.h"
#include "reference_scaling.h"

namespace veldrina {
namespace {

struct Call {
    int32_t width;
    int32_t height;  // negative: stored last row first
    int32_t stride;
    uint32_t dstWidth;
    uint32_t dstHeight;
    uint32_t flags;
};

uint32_t Pick(std::mt19937& rng, std::initializer_list<uint32_t> values) {
    return *(values.begin() + rng() % values.size());
}

Call DrawCall(std::mt19937& rng, const ThresholdMatrixSet& set) {
    Call c{};
    const uint32_t kind = rng() % 8;
    c.width = static_cast<int32_t>(kind == 0   ? 4790 + rng() % 11
                                   : kind == 1 ? Pick(rng, {1, 2, 3, 8, 9})
                                               : 1 + rng() % 70);
    const auto rows = static_cast<int32_t>(1 + rng() % 6);
    c.height = rng() % 2 == 0 ? rows : -rows;
    c.stride = c.width * 4 + static_cast<int32_t>(rng() % 9);
    switch (rng() % 6) {
        case 0:  // around the 4800-pixel output rows
            c.dstWidth = 4795 + rng() % 11;
            break;
        case 1: {  // around a multiple of a matrix width
            const uint32_t w = set.planes[rng() % 4].width;
            c.dstWidth = std::max<uint32_t>(1, w * (1 + rng() % 4) + rng() % 3 - 1);
            break;
        }
        case 2:
            c.dstWidth = Pick(rng, {1, 2, 7, 8, 9, 15, 16, 17});
            break;
        default:
            c.dstWidth = 1 + rng() % 200;
            break;
    }
    c.dstHeight = c.dstWidth > 4000 ? 1 + rng() % 3 : 1 + rng() % 12;
    c.flags = rng() % 4 == 0 ? static_cast<uint32_t>(rng()) & ~0x04u : rng() % 2;
    return c;
}

TEST(ScalingDifferential, EveryOutputByteMatchesTheReferenceWriter) {
    std::mt19937 rng(4242);
    const vtest::TransformPtr transform = vdiff::InkTransform();
    ASSERT_TRUE(transform);
    int blendedRows = 0;
    for (int n = 0; n < 400; ++n) {
        const vdiff::RandomMatrices m(rng);
        const Call c = DrawCall(rng, m.set);
        const int32_t rows = c.height < 0 ? -c.height : c.height;
        const std::vector<uint8_t> bits =
            vdiff::RandomBytes(rng, static_cast<size_t>(c.stride) * static_cast<size_t>(rows));
        const size_t outBytes = 4 * size_t{c.dstHeight} * ((size_t{c.dstWidth} + 7) / 8);
        std::vector<uint8_t> want(outBytes + 16);
        for (uint8_t& b : want) {
            b = static_cast<uint8_t>(rng());
        }
        std::vector<uint8_t> got = want;
        SCOPED_TRACE(testing::Message()
                     << "call " << n << ": " << c.width << " x " << c.height << " onto "
                     << c.dstWidth << " x " << c.dstHeight << ", flags " << c.flags);
        const uint32_t wantResult =
            vref::ScaleBitmap(vref::ScaleRow, transform.get(), bits.data(), c.width, c.height,
                              c.stride, want.data(), &m.set, c.flags, c.dstWidth, c.dstHeight);
        const uint32_t gotResult = TranslateRGBBitmapToBinaryWithScaling(
            transform.get(), bits.data(), 2, c.width, c.height, c.stride, got.data(), 4, &m.set,
            c.flags, c.dstWidth, c.dstHeight);
        ASSERT_EQ(gotResult, wantResult);
        ASSERT_EQ(got, want);
        blendedRows += c.dstHeight > 2 && rows > 1 ? 1 : 0;
    }
    // The draws reach blends between rows, not only repeated single rows.
    EXPECT_GT(blendedRows, 100);
}

}  // namespace
}  // namespace veldrina
