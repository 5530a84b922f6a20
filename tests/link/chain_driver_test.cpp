// The chain drivers of both engines and the choice between them.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <vector>

#include "link/chain_driver.h"
#include "link_fixture.h"
#include "platform/memory.h"
#include "stage_harness.h"
#include "test_platform.h"
#include "transform/color_transform.h"

namespace linktest {
namespace {

using veldrina::ChainDriver;
using veldrina::CustomLink;
using veldrina::IntermediatePixel;

// One test parameter: a driver under test and the label that names it in test output.
struct DriverCase {
    const char* name;
    ChainDriver driver;
};
// GoogleTest finds this by argument-dependent lookup and prints the label instead of the raw bytes
// of the struct.
void PrintTo(const DriverCase& c, std::ostream* os) {
    *os << c.name;
}

// A chain of links over their own tables, with caches whose keys never occur in the rows used
// here (all bytes 1), and a shared intermediate row area of 4800 pixels filled with 0x5A.
struct Chain {
    // The reference reads these, while the drivers get the copies in links, so changing links
    // leaves the expected rows as they were.
    std::vector<OwnedLink> owned;
    std::vector<CustomLink> links;
    std::vector<IntermediatePixel> scratch;

    // The scratch size is set here and must not change later, because each link keeps a raw
    // pointer to its first pixel.
    explicit Chain(const std::vector<LinkKind>& kinds) : scratch(4800) {
        for (IntermediatePixel& p : scratch) {
            std::fill(std::begin(p.bytes), std::end(p.bytes), uint8_t{0x5A});
        }
        for (size_t k = 0; k < kinds.size(); ++k) {
            // The lone case is tested first, since k == 0 would otherwise claim it as a first
            // link. Four kinds give first, middle, middle, last. The role sets the size of the
            // cache.
            const Role role = kinds.size() == 1       ? Role::kLone
                              : k == 0                ? Role::kFirst
                              : k + 1 == kinds.size() ? Role::kLast
                                                      : Role::kMiddle;
            owned.push_back(
                MakeRandomLink(kinds[k], static_cast<uint32_t>(k + 1), CacheBytes(role)));
            std::fill(owned.back().cache.begin(), owned.back().cache.end(), uint8_t{1});
        }
        for (OwnedLink& l : owned) {
            // Set before the copy on the next line, or the driver's links would lack the shared
            // area.
            l.link.rowScratch = scratch.data();
            links.push_back(l.link);
        }
    }

    // Converts the row in place. A pixel is 4 bytes, so the pixel count comes from the size of the
    // row.
    int32_t Run(ChainDriver driver, std::vector<uint8_t>& row) {
        return driver(links.data(), static_cast<int32_t>(links.size()), row.data(),
                      static_cast<int32_t>(row.size() / 4));
    }

    // The row through every link by the reference evaluation.
    std::vector<uint8_t> Expected(const std::vector<uint8_t>& row) const {
        std::vector<uint8_t> out(row.size());
        for (size_t i = 0; i < row.size() / 4; ++i) {
            Values v = WorkingValues(&row[4 * i]);
            for (size_t k = 0; k < owned.size(); ++k) {
                // The first link takes the row's bytes, later ones the 16-bit values of the link
                // before, hence 1 and then 2.
                v = Reference(owned[k], v, k == 0 ? 1 : 2);
            }
            for (size_t c = 0; c < 4; ++c) {
                // The cast loses nothing as long as the last link has 8-bit entries, as in each
                // chain this is called for.
                out[4 * i + c] = static_cast<uint8_t>(v[c]);
            }
        }
        return out;
    }

    // Compares every byte with the fill value, so a stage that wrote any other value anywhere in
    // the area is noticed.
    bool ScratchUntouched() const {
        return std::all_of(scratch.begin(), scratch.end(), [](const IntermediatePixel& p) {
            return std::all_of(std::begin(p.bytes), std::end(p.bytes),
                               [](uint8_t b) { return b == 0x5A; });
        });
    }
};

// The fields are grid points, inputs, outputs and bytes per entry.
const LinkKind kLoneKind{17, 3, 4, 1};
const LinkKind kFirstKind{17, 3, 3, 2};
const LinkKind kLastKind{33, 3, 4, 1};
const std::vector<LinkKind> kTwoLinks{kFirstKind, kLastKind};
// The second middle link has 4 inputs and follows a 3-output link: it sees 0 in channel 3.
const std::vector<LinkKind> kFourLinks{kFirstKind, {33, 3, 3, 2}, {17, 4, 4, 2}, kLastKind};

class ChainDriverTest : public ::testing::TestWithParam<DriverCase> {
  protected:
    ChainDriver driver() const { return GetParam().driver; }
};

TEST_P(ChainDriverTest, ValidatesBeforeTouchingTheRow) {
    // Three links, so that each place in a chain is present: first, middle and last.
    Chain chain(std::vector<LinkKind>{kFirstKind, {17, 3, 3, 2}, kLastKind});
    const std::vector<uint8_t> original = RandomWorkingRow(10, 1);
    std::vector<uint8_t> row = original;
    CustomLink* links = chain.links.data();

    // An empty row gives 0 even with null pointers, so the pixel count has to be tested before
    // them.
    EXPECT_EQ(driver()(nullptr, 3, nullptr, 0), 0);  // nothing else is looked at
    EXPECT_EQ(driver()(links, 3, row.data(), -1), -1);
    EXPECT_EQ(driver()(nullptr, 3, row.data(), 10), -1);
    EXPECT_EQ(driver()(links, 3, nullptr, 10), -1);
    EXPECT_EQ(driver()(links, 0, row.data(), 10), -1);
    EXPECT_EQ(driver()(links, -2, row.data(), 10), -1);
    chain.links[2].lut = nullptr;  // the last link: refused before any stage runs
    EXPECT_EQ(driver()(links, 3, row.data(), 10), -1);
    EXPECT_EQ(row, original);
    // The first two links are valid, so a driver that checked each link only on reaching it would
    // have left intermediate values here.
    EXPECT_TRUE(chain.ScratchUntouched());
}

TEST_P(ChainDriverTest, LoneLinkConvertsInPlaceWithoutAllocating) {
    Chain chain(std::vector<LinkKind>{kLoneKind});
    // Wider than the 4800-pixel scratch area on purpose: a lone link has no intermediate row, so
    // the width must not cause an allocation.
    std::vector<uint8_t> row = RandomWorkingRow(5000, 2, 3);
    const std::vector<uint8_t> expected = chain.Expected(row);
    vtest::AllocationScope scope;
    EXPECT_EQ(chain.Run(driver(), row), 5000);
    EXPECT_EQ(row, expected);
    EXPECT_TRUE(vtest::Allocations().empty());
    EXPECT_TRUE(chain.ScratchUntouched());
}

TEST_P(ChainDriverTest, RowsUpTo4800PixelsUseTheScratchArea) {
    Chain chain(kTwoLinks);
    std::vector<uint8_t> row = RandomWorkingRow(4800, 3, 3);
    const std::vector<uint8_t> expected = chain.Expected(row);
    vtest::AllocationScope scope;
    EXPECT_EQ(chain.Run(driver(), row), 4800);
    EXPECT_EQ(row, expected);
    EXPECT_TRUE(vtest::Allocations().empty());
    // Shows that the intermediate values went through the shared area, which the result alone
    // would not tell.
    EXPECT_FALSE(chain.ScratchUntouched());
}

TEST_P(ChainDriverTest, WiderRowsUseOneTemporaryBlock) {
    Chain chain(kTwoLinks);
    // One pixel more than the scratch area holds, the smallest width that needs a block.
    std::vector<uint8_t> row = RandomWorkingRow(4801, 4, 3);
    const std::vector<uint8_t> expected = chain.Expected(row);
    vtest::AllocationScope scope;
    const size_t liveBefore = vtest::LiveBlocks();
    EXPECT_EQ(chain.Run(driver(), row), 4801);
    EXPECT_EQ(row, expected);
    // An ASSERT, because the lines below index the first record.
    ASSERT_EQ(vtest::Allocations().size(), 1u);
    // 8 bytes for each intermediate pixel: 4801 * 8 = 38408.
    EXPECT_EQ(vtest::Allocations()[0].size, 38408u);
    EXPECT_EQ(vtest::Allocations()[0].flags, 1u);
    EXPECT_EQ(vtest::Allocations()[0].tag, veldrina::kPoolTag);
    EXPECT_EQ(vtest::FreeCount(), 1u);
    EXPECT_EQ(vtest::LiveBlocks(), liveBefore);
    // The block replaces the scratch area entirely; the row is not split between the two.
    EXPECT_TRUE(chain.ScratchUntouched());
}

TEST_P(ChainDriverTest, FailedAllocationLeavesTheRow) {
    Chain chain(kTwoLinks);
    const std::vector<uint8_t> original = RandomWorkingRow(4801, 5);
    std::vector<uint8_t> row = original;
    vtest::AllocationScope scope;
    // Refuses the first request, which is the intermediate row.
    vtest::FailAllocation(1);
    EXPECT_EQ(chain.Run(driver(), row), -1);
    EXPECT_EQ(row, original);
    // With no block obtained, there is nothing to release.
    EXPECT_EQ(vtest::FreeCount(), 0u);
}

TEST_P(ChainDriverTest, MiddleLinksRunInOrder) {
    Chain chain(kFourLinks);
    std::vector<uint8_t> row = RandomWorkingRow(600, 6, 3);
    const std::vector<uint8_t> expected = chain.Expected(row);
    EXPECT_EQ(chain.Run(driver(), row), 600);
    EXPECT_EQ(row, expected);

    // The same links with the two middle ones swapped give another row.
    Chain swapped(kFourLinks);
    // Swaps only the driver's copies.
    std::swap(swapped.links[1], swapped.links[2]);
    std::vector<uint8_t> other = RandomWorkingRow(600, 6, 3);
    EXPECT_EQ(swapped.Run(driver(), other), 600);
    // Guards the check above: if both orders gave the same row, it could not detect a wrong order.
    EXPECT_NE(other, expected);
}

// A stage that refuses its link stops the chain; the row is unchanged, and a temporary
// intermediate row is still released.
TEST_P(ChainDriverTest, RefusedStageLeavesTheRow) {
    struct Case {
        const char* name;
        std::vector<LinkKind> kinds;
    };
    // The unsuitable link stands in a different place each time. When it is the last, the earlier
    // stages have already run, so the row stays intact only if they write to the intermediate row
    // alone.
    const Case cases[] = {
        {"first link with 4 outputs", {{17, 3, 4, 2}, kLastKind}},
        {"middle link with 8-bit entries", {kFirstKind, {17, 3, 3, 1}, kLastKind}},
        {"last link with 4 inputs", {kFirstKind, {17, 4, 4, 1}}},
        {"lone link with 16-bit entries", {{17, 3, 4, 2}}},
    };
    for (const Case& c : cases) {
        // 20 pixels fit the scratch area; 4801 make the chains of several links take a temporary
        // block, which the failure path must release.
        for (size_t pixels : {size_t{20}, size_t{4801}}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(pixels) + " pixels");
            Chain chain(c.kinds);
            const std::vector<uint8_t> original = RandomWorkingRow(pixels, 7);
            std::vector<uint8_t> row = original;
            vtest::AllocationScope scope;
            const size_t liveBefore = vtest::LiveBlocks();
            EXPECT_EQ(chain.Run(driver(), row), -1);
            EXPECT_EQ(row, original);
            EXPECT_EQ(vtest::LiveBlocks(), liveBefore);
        }
    }
}

// Runs each test above once per driver, with the label as the suffix of the test name.
INSTANTIATE_TEST_SUITE_P(BothEngines, ChainDriverTest,
                         ::testing::Values(DriverCase{"EngineA", veldrina::TranslateLinkChain},
                                           DriverCase{"EngineB", veldrina::TranslateLinkChainDlut}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SelectChainDriver, EngineFlagNamesTheDriver) {
    // Any nonzero flag must select the second driver; 0x80000000 shows that the high bit counts
    // too.
    for (uint32_t flag : {0u, 1u, 0x80000000u}) {
        ColorTransform transform{};
        transform.engineFlag = flag;
        // Starts from a value that is wrong for the flag, so a selection that stored nothing would
        // fail.
        transform.chainDriver = flag == 0 ? veldrina::TranslateLinkChainDlut : nullptr;
        veldrina::SelectChainDriver(&transform);
        EXPECT_EQ(transform.chainDriver,
                  flag == 0 ? veldrina::TranslateLinkChain : veldrina::TranslateLinkChainDlut)
            << flag;
    }
}

}  // namespace
}  // namespace linktest
