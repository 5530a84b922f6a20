// Whole transforms through the row colour pipeline, with the chain driver that the transform's
// engine flag names.
#include <gtest/gtest.h>

#include <vector>

#include "image_builder.h"
#include "link/chain_driver.h"
#include "link_fixture.h"
#include "stage_harness.h"
#include "test_platform.h"
#include "transform/translate_row.h"

namespace linktest {
namespace {

using veldrina::kSpaceCmyk;
using veldrina::kSpaceRgb;

// Chains from "RGB " to "CMYK"; black generation is off, so the row is the chain's output.
std::vector<LinkKind> ChainKinds(size_t links) {
    // Every chain ends in a link with four outputs and one-byte entries, which is what a row can
    // hold; the links before it have 16-bit entries. In the longest chain the third link takes
    // four inputs after a link with three outputs, so its last input is 0.
    switch (links) {
        case 1:
            return {{33, 3, 4, 1}};
        case 2:
            return {{17, 3, 3, 2}, {17, 3, 4, 1}};
        case 3:
            return {{33, 3, 3, 2}, {17, 3, 4, 2}, {33, 3, 4, 1}};
        default:
            return {{17, 3, 3, 2}, {33, 3, 3, 2}, {17, 4, 3, 2}, {17, 3, 4, 1}};
    }
}

// Holds the same grids twice, once as links for the reference evaluation and once inside the
// transform under test, so expected and actual rows come from equal tables.
struct Pipeline {
    std::vector<OwnedLink> reference;
    vtest::TransformPtr transform;

    Pipeline(const std::vector<LinkKind>& kinds, uint32_t engineFlag) {
        vtest::ImageSpec desc;
        desc.engineFlag = engineFlag;
        for (size_t k = 0; k < kinds.size(); ++k) {
            const LinkKind& kind = kinds[k];
            // The single-link case is tested first because k == 0 holds for it too. Three links
            // become first, middle and last.
            const Role role = kinds.size() == 1       ? Role::kLone
                              : k == 0                ? Role::kFirst
                              : k + 1 == kinds.size() ? Role::kLast
                                                      : Role::kMiddle;
            vtest::LinkSpec link;
            link.entryPrecision = kind.entryBytes == 1 ? 1 : 2;
            link.inputChannels = kind.inputs;
            link.outputChannels = kind.outputs;
            link.gridPoints = kind.gridPoints;
            link.inputSpace = k == 0 ? kSpaceRgb : veldrina::kSpaceLab;
            link.outputSpace = k + 1 == kinds.size() ? kSpaceCmyk : veldrina::kSpaceLab;
            link.lut = vtest::RandomGrid(kind.gridPoints, kind.inputs, kind.entryBytes,
                                         static_cast<uint32_t>(k + 1));
            link.cache.assign(CacheBytes(role), 1);  // keys that never occur
            // Passes a copy of the grid, and must come before the next line moves `link`, its
            // table included, into the description.
            reference.push_back(MakeLink(kind, link.lut));
            desc.links.push_back(std::move(link));
        }
        transform = vtest::MakeTransform(desc);
    }

    std::vector<uint8_t> Expected(const std::vector<uint8_t>& row) const {
        std::vector<uint8_t> out(row.size());
        for (size_t i = 0; i < row.size() / 4; ++i) {
            Values v = WorkingValues(&row[4 * i]);
            // Byte 3 is not an input colour, so the expected output is computed as if it were 0.
            v[3] = 0;
            for (size_t k = 0; k < reference.size(); ++k) {
                // The first link reads bytes from the row; later ones read the 16-bit output of
                // the link before them.
                v = Reference(reference[k], v, k == 0 ? 1 : 2);
            }
            for (size_t c = 0; c < 4; ++c) {
                out[4 * i + c] = static_cast<uint8_t>(v[c]);
            }
        }
        return out;
    }
};

// Rows as the entry points bring them in: byte 3 of every pixel 0.
std::vector<uint8_t> RgbRow(size_t pixels, uint32_t seed) {
    std::vector<uint8_t> row = RandomWorkingRow(pixels, seed, 4);
    for (size_t i = 0; i < pixels; ++i) {
        // Cleared after generation, so pixels that repeat their predecessor still do.
        row[4 * i + 3] = 0;
    }
    return row;
}

TEST(Pipeline, ChainsOfOneToFourLinksThroughBothEngines) {
    for (uint32_t engineFlag : {0u, 1u}) {
        for (size_t links = 1; links <= 4; ++links) {
            SCOPED_TRACE("engine flag " + std::to_string(engineFlag) + ", " +
                         std::to_string(links) + " links");
            Pipeline pipeline(ChainKinds(links), engineFlag);
            ColorTransform* t = pipeline.transform.get();
            ASSERT_NE(t, nullptr);
            veldrina::SelectChainDriver(t);
            EXPECT_EQ(t->chainDriver, engineFlag != 0 ? veldrina::TranslateLinkChainDlut
                                                      : veldrina::TranslateLinkChain);
            // 4800 is the boundary here: 4801 pixels lie just past it, and a chain of several
            // links is then expected to allocate one buffer. A single link allocates nothing at
            // that length.
            for (size_t pixels : {size_t{1}, size_t{700}, size_t{4801}}) {
                std::vector<uint8_t> row = RgbRow(pixels, static_cast<uint32_t>(pixels));
                // Must be computed before the call, because TranslateRow overwrites the row in
                // place.
                const std::vector<uint8_t> expected = pipeline.Expected(row);
                vtest::AllocationScope scope;
                EXPECT_EQ(veldrina::TranslateRow(t, kSpaceRgb, row.data(),
                                                 static_cast<int32_t>(pixels), kSpaceCmyk, 0),
                          1);
                EXPECT_EQ(row, expected) << pixels << " pixels";
                EXPECT_EQ(vtest::Allocations().size(), links > 1 && pixels > 4800 ? 1u : 0u);
                // Whatever was allocated has to be released again by the time the call returns.
                EXPECT_EQ(vtest::FreeCount(), vtest::Allocations().size());
            }
        }
    }
}

// Engine B's caches live in the transform: what one call stores, the next call finds.
TEST(Pipeline, EngineBCachesPersistAcrossCalls) {
    Pipeline pipeline(ChainKinds(1), 1);
    ColorTransform* t = pipeline.transform.get();
    ASSERT_NE(t, nullptr);
    veldrina::SelectChainDriver(t);
    std::vector<uint8_t> row = {12, 34, 56, 0};
    const std::vector<uint8_t> expected = pipeline.Expected(row);
    ASSERT_EQ(veldrina::TranslateRow(t, kSpaceRgb, row.data(), 1, kSpaceCmyk, 0), 1);
    EXPECT_EQ(row, expected);

    // An entry takes 8 bytes, four for the input pixel and four for its output, and this pixel is
    // expected in entry 2, at byte 16.
    uint8_t* entry2 = t->links[0].cacheBlock + 2 * 8;
    EXPECT_EQ(std::vector<uint8_t>(entry2, entry2 + 4), (std::vector<uint8_t>{12, 34, 56, 0}));
    EXPECT_EQ(std::vector<uint8_t>(entry2 + 4, entry2 + 8), expected);
    const uint8_t marker[4] = {1, 2, 3, 4};
    // Replaces the stored output but keeps the key. The second call can return 1, 2, 3, 4 only by
    // reading this entry, since evaluating the grid again would give `expected`.
    std::copy(marker, marker + 4, entry2 + 4);
    // The first call left its output in the row, so the input is set again to match the stored
    // key.
    row = {12, 34, 56, 0};
    ASSERT_EQ(veldrina::TranslateRow(t, kSpaceRgb, row.data(), 1, kSpaceCmyk, 0), 1);
    EXPECT_EQ(row, (std::vector<uint8_t>{1, 2, 3, 4}));
}

// A chain the engines do not convert fails the row and leaves it as it was.
TEST(Pipeline, RefusedChainFailsTheRow) {
    for (uint32_t engineFlag : {0u, 1u}) {
        Pipeline pipeline({{17, 3, 4, 2}}, engineFlag);  // lone link with 16-bit entries
        ColorTransform* t = pipeline.transform.get();
        ASSERT_NE(t, nullptr);
        veldrina::SelectChainDriver(t);
        const std::vector<uint8_t> original = RgbRow(10, 3);
        // The call works on a copy, which leaves the original to show that a result of 0 comes
        // with an unchanged row.
        std::vector<uint8_t> row = original;
        EXPECT_EQ(veldrina::TranslateRow(t, kSpaceRgb, row.data(), 10, kSpaceCmyk, 0), 0);
        EXPECT_EQ(row, original);
    }
}

}  // namespace
}  // namespace linktest
