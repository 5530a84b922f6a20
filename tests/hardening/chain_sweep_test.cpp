// Allocation failures in the chain drivers: a row wider than the transform's intermediate row
// area takes one temporary block; when it is refused the driver answers -1 and leaves the row as
// it was. A lone link never allocates, at any width.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "allocation_sweep.h"
#include "image_builder.h"
#include "link/chain_driver.h"
#include "sweep_images.h"
#include "transform/color_transform.h"

namespace {

using veldrina::ChainDriver;

// Pixel p holds the bytes 149p + 37c modulo 256 for channel c, so pixel 0 is 0, 37, 74, 111 and
// pixel 1 is 149, 186, 223, 4. Neighbouring pixels therefore always differ, and the values repeat
// only after 256 pixels.
std::vector<uint8_t> Row(int32_t pixels) {
    std::vector<uint8_t> row(size_t(pixels) * 4);
    for (size_t i = 0; i < row.size(); ++i) {
        row[i] = static_cast<uint8_t>(i * 37 + i / 4);
    }
    return row;
}

struct DriverCase {
    const char* name;
    ChainDriver driver;
};

const DriverCase kDrivers[] = {{"engine A", veldrina::TranslateLinkChain},
                               {"engine B", veldrina::TranslateLinkChainDlut}};

TEST(ChainDriverAllocationFailure, WideRowsThroughChains) {
    for (const DriverCase& d : kDrivers) {
        // Both lengths must make the same single request: the block is taken once per call, not
        // once per link.
        for (int links : {2, 4}) {
            SCOPED_TRACE(testing::Message() << d.name << ", " << links << " links");
            vtest::TransformPtr t = vtest::MakeTransform(vtest::ChainImage(links, 0));
            ASSERT_NE(t, nullptr);
            const int32_t width = 4801;
            const std::vector<uint8_t> original = Row(width);
            std::vector<uint8_t> row;
            // The drivers convert in place, so the row is restored before each run; otherwise the
            // refused run would start from the output of the full one.
            vtest::SweepAllocationFailures(
                1, [&] { row = original; },
                [&] {
                    return d.driver(t->links, static_cast<int32_t>(t->linkCount), row.data(),
                                    width);
                },
                [&](size_t, int32_t result) {
                    EXPECT_EQ(result, -1);
                    EXPECT_EQ(row, original);
                });
            // The log read here is that of the refused run, which records the request too: 4801
            // pixels x 8 bytes = 38408.
            EXPECT_EQ(vtest::Allocations()[0].size, 38408u);
        }
    }
}

TEST(ChainDriverAllocationFailure, LoneLinksAndNarrowRowsAllocateNothing) {
    for (const DriverCase& d : kDrivers) {
        // 4800 is the widest row a chain converts without a block, one pixel below the width swept
        // above; 6000 exceeds it, so there only the single link avoids the request.
        for (const auto& [links, width] : {std::pair{1, 6000}, std::pair{2, 4800}}) {
            SCOPED_TRACE(testing::Message()
                         << d.name << ", " << links << " links, " << width << " pixels");
            vtest::TransformPtr t = vtest::MakeTransform(links == 1 ? vtest::LoneLinkImage(0)
                                                                    : vtest::ChainImage(links, 0));
            ASSERT_NE(t, nullptr);
            std::vector<uint8_t> row = Row(width);
            // With 0 requests expected the sweep makes just the unrefused run, so neither a fresh
            // row nor a check of the refused result is needed.
            vtest::SweepAllocationFailures(
                0, [] {},
                [&] {
                    return d.driver(t->links, static_cast<int32_t>(t->linkCount), row.data(),
                                    width);
                },
                [](size_t, int32_t) {});
        }
    }
}

}  // namespace
