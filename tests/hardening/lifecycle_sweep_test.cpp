// Allocation failures in the transform's lifecycle: a copy whose block is refused gives null and
// leaves the caller's image as it was; releasing a transform asks for nothing.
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

TEST(LifecycleAllocationFailure, FreeAsksForNothing) {
    const std::vector<uint8_t> image = vtest::BuildImage(vtest::ChainImage(2, 0));
    const size_t live = vtest::LiveBlocks();
    ColorTransform* copy = CopyColorTransformMToH(image.data());
    ASSERT_NE(copy, nullptr);
    vtest::AllocationScope scope;
    vtest::FailAllocation(1);  // would refuse whatever the release asked for
    EXPECT_EQ(FreeColorTransform(copy), 0);
    EXPECT_TRUE(vtest::Allocations().empty());
    EXPECT_EQ(vtest::FreeCount(), 1u);
    EXPECT_EQ(vtest::LiveBlocks(), live);
}

}  // namespace
