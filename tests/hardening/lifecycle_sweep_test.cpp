// Allocation failures in the transform's lifecycle: a copy whose block is refused gives null and
// leaves the caller's image as it was.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "allocation_sweep.h"
#include "image_builder.h"
#include "sweep_images.h"
#include "veldrina/veldrina.h"

namespace {

TEST(LifecycleAllocationFailure, CopyGivesNullAndTouchesNothing) {
    for (const vtest::ImageSpec& desc :
         {vtest::ImageSpec{}, vtest::LoneLinkImage(0), vtest::ChainImage(3, 1)}) {
        const std::vector<uint8_t> image = vtest::BuildImage(desc);
        std::vector<uint8_t> caller;
        ColorTransform* copy = nullptr;
        vtest::SweepAllocationFailures(
            1, [&] { caller = image; },
            [&] {
                copy = CopyColorTransformMToH(caller.data());
                const bool gotOne = copy != nullptr;
                FreeColorTransform(copy);
                return gotOne;
            },
            [&](size_t, bool gotOne) {
                EXPECT_FALSE(gotOne);
                EXPECT_EQ(caller, image);
            });
    }
}

}  // namespace
