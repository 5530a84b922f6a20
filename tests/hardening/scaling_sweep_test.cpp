// The scaling conversion converts its rows in the transform's scratch rows and refuses sources
// wider than them, so no call allocates anything, whatever the chain or the output size.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "allocation_sweep.h"
#include "image_builder.h"
#include "sweep_images.h"
#include "veldrina/veldrina.h"

namespace {

TEST(ScalingAllocationFailure, AllocatesNothing) {
    for (uint32_t engine : {0u, 1u}) {
        vtest::TransformPtr t = vtest::MakeTransform(vtest::ChainImage(3, engine));
        ASSERT_NE(t, nullptr);
        vtest::FourMatrices m;
        const int32_t width = 4800, rows = 3;
        const std::vector<uint8_t> source = vtest::VariedBytes(size_t(width) * 4 * rows, 2);
        const uint32_t dstWidth = 9000, dstHeight = 5;
        std::vector<uint8_t> out(4 * dstHeight * ((dstWidth + 7) / 8));
        vtest::SweepAllocationFailures(
            0, [] {},
            [&] {
                return TranslateRGBBitmapToBinaryWithScaling(t.get(), source.data(), 2, width, rows,
                                                             width * 4, out.data(), 0, &m.set, 0,
                                                             dstWidth, dstHeight);
            },
            [](size_t, uint32_t) {});
    }
}

}  // namespace
