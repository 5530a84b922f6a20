// Allocation failures in the colour-only entry points. TranslateColors with more colours than a
// scratch row takes a temporary row (and the chain driver an intermediate row); either refused
// gives 0 with the output records untouched. TranslateRGBBitmapBits with wide rows of layouts 1
// and 3 takes one row buffer for the call; refused, nothing is converted. A refused
// intermediate row fails only its own row: that row is written back unconverted, the others
// converted, and the last row's outcome is the call's result.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "allocation_sweep.h"
#include "color_words.h"
#include "image_builder.h"
#include "sweep_images.h"
#include "veldrina/veldrina.h"

namespace {

std::vector<COLOR> Colours(uint32_t count) {
    std::vector<COLOR> colours(count);
    for (uint32_t i = 0; i < count; ++i) {
        colours[i] =
            vtest::MakeColor(static_cast<uint16_t>(i * 611), static_cast<uint16_t>(i * 97 + 5),
                             static_cast<uint16_t>(65535 - i * 13), 0);
    }
    return colours;
}

bool SameRecords(const std::vector<COLOR>& a, const std::vector<COLOR>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(COLOR)) == 0;
}

// A chain "RGB " to "RGB ", so that both entry points convert (and write back) what it gives.
vtest::ImageSpec RgbChain(int links, uint32_t engineFlag) {
    vtest::ImageSpec desc = vtest::ChainImage(links, engineFlag);
    desc.links.back().outputSpace = veldrina::kSpaceRgb;
    return desc;
}

TEST(TranslateColorsAllocationFailure, WideArraysFailWithoutWriting) {
    struct Case {
        int links;
        size_t requests;  // the temporary row, then (for a chain) the intermediate row
    };
    for (uint32_t engine : {0u, 1u}) {
        for (const Case& c : {Case{1, 1}, Case{2, 2}}) {
            SCOPED_TRACE(testing::Message() << "engine " << engine << ", " << c.links << " links");
            vtest::ImageSpec desc =
                c.links == 1 ? vtest::LoneLinkImage(engine) : RgbChain(2, engine);
            desc.links.back().outputSpace = veldrina::kSpaceRgb;
            vtest::TransformPtr t = vtest::MakeTransform(desc);
            ASSERT_NE(t, nullptr);
            const uint32_t count = 4801;
            const std::vector<COLOR> input = Colours(count);
            const std::vector<COLOR> untouched(count,
                                               vtest::MakeColor(0xBEEF, 0xBEEF, 0xBEEF, 0xBEEF));
            std::vector<COLOR> output;
            vtest::SweepAllocationFailures(
                c.requests, [&] { output = untouched; },
                [&] {
                    return TranslateColors(t.get(), input.data(), count, COLOR_RGB, output.data(),
                                           COLOR_RGB);
                },
                [&](size_t, int32_t result) {
                    EXPECT_EQ(result, 0);
                    EXPECT_TRUE(SameRecords(output, untouched));
                });
            EXPECT_EQ(vtest::Allocations()[0].size, count * 4);
        }
    }
}

// `rows` rows `stride` bytes apart, of varied bytes.
std::vector<uint8_t> Bitmap(int32_t rows, int32_t stride) {
    std::vector<uint8_t> bits(size_t(stride) * size_t(rows));
    for (size_t i = 0; i < bits.size(); ++i) {
        bits[i] = static_cast<uint8_t>(i * 29 + i / 7);
    }
    return bits;
}

TEST(TranslateRGBBitmapBitsAllocationFailure, WideRowsOfLayoutOne) {
    const int32_t width = 4801, rows = 2, stride = width * 3 + 1;
    const size_t rowBytes = size_t(width) * 3;
    for (uint32_t engine : {0u, 1u}) {
        SCOPED_TRACE(testing::Message() << "engine " << engine);
        vtest::TransformPtr t = vtest::MakeTransform(RgbChain(2, engine));
        ASSERT_NE(t, nullptr);
        const std::vector<uint8_t> source = Bitmap(rows, stride);
        const std::vector<uint8_t> untouched(source.size(), 0xEE);
        std::vector<uint8_t> src, dst;
        auto prepare = [&] {
            src = source;
            dst = untouched;
        };
        auto call = [&] {
            return TranslateRGBBitmapBits(t.get(), src.data(), 1, width, rows, stride, dst.data());
        };
        prepare();
        ASSERT_EQ(vtest::RunRefusing(0, call), 1);
        const std::vector<uint8_t> converted = dst;
        ASSERT_NE(std::memcmp(converted.data(), source.data(), rowBytes), 0)
            << "the chain must change the colours for the sweep to tell rows apart";

        // Requests: the call's row buffer, then one intermediate row per row.
        vtest::SweepAllocationFailures(3, prepare, call, [&](size_t n, int32_t result) {
            EXPECT_EQ(src, source);  // the source is only read
            if (n == 1) {
                EXPECT_EQ(result, 0);
                EXPECT_EQ(dst, untouched);
                return;
            }
            const size_t failedRow = n - 2;
            EXPECT_EQ(result, failedRow == rows - 1u ? 0 : 1);
            for (size_t r = 0; r < size_t(rows); ++r) {
                const uint8_t* got = dst.data() + r * size_t(stride);
                const uint8_t* want =
                    (r == failedRow ? source.data() : converted.data()) + r * size_t(stride);
                EXPECT_EQ(std::memcmp(got, want, rowBytes), 0) << "row " << r;
                EXPECT_EQ(got[rowBytes], 0xEE) << "row " << r << ": the stride's gap";
            }
        });
    }
}

TEST(TranslateRGBBitmapBitsAllocationFailure, WideRowsOfLayoutTwoAreConvertedWhereTheyLie) {
    // No row buffer: each row is converted in the source and copied to the destination with
    // byte 3 cleared. A row whose conversion failed keeps its source bytes.
    const int32_t width = 4801, rows = 2, stride = width * 4 + 4;
    const size_t rowBytes = size_t(width) * 4;
    for (uint32_t engine : {0u, 1u}) {
        SCOPED_TRACE(testing::Message() << "engine " << engine);
        vtest::TransformPtr t = vtest::MakeTransform(RgbChain(2, engine));
        ASSERT_NE(t, nullptr);
        const std::vector<uint8_t> source = Bitmap(rows, stride);
        const std::vector<uint8_t> untouched(source.size(), 0xEE);
        std::vector<uint8_t> src, dst;
        auto prepare = [&] {
            src = source;
            dst = untouched;
        };
        auto call = [&] {
            return TranslateRGBBitmapBits(t.get(), src.data(), 2, width, rows, stride, dst.data());
        };
        prepare();
        ASSERT_EQ(vtest::RunRefusing(0, call), 1);
        const std::vector<uint8_t> convertedSrc = src, convertedDst = dst;
        ASSERT_NE(std::memcmp(convertedSrc.data(), source.data(), rowBytes), 0);

        vtest::SweepAllocationFailures(2, prepare, call, [&](size_t n, int32_t result) {
            const size_t failedRow = n - 1;
            EXPECT_EQ(result, failedRow == rows - 1u ? 0 : 1);
            for (size_t r = 0; r < size_t(rows); ++r) {
                const size_t at = r * size_t(stride);
                if (r != failedRow) {
                    EXPECT_EQ(std::memcmp(src.data() + at, convertedSrc.data() + at, rowBytes), 0);
                    EXPECT_EQ(std::memcmp(dst.data() + at, convertedDst.data() + at, rowBytes), 0);
                    continue;
                }
                EXPECT_EQ(std::memcmp(src.data() + at, source.data() + at, rowBytes), 0)
                    << "a failed row stays as it was";
                for (size_t i = 0; i < rowBytes; ++i) {
                    const uint8_t want = i % 4 == 3 ? 0 : source[at + i];
                    ASSERT_EQ(dst[at + i], want) << "byte " << i << " of row " << r;
                }
            }
        });
    }
}

}  // namespace
