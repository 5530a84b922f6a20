// The scaling conversion as a driver sees it: only the public header, only libveldrina.so.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "veldrina/veldrina.h"

namespace {

constexpr uint8_t kSentinel = 0xA5;

void Put32(std::vector<uint8_t>& image, size_t at, uint32_t v) {
    std::memcpy(&image[at], &v, 4);
}

// Header, fixed tables, `links` link records and the scratch areas. The one link runs from
// "RGB " to "CMYK" with no grid; the chain is switched off and black mode is 0, so the pipeline
// succeeds and leaves C, M, Y = R, G, B and K = 0.
std::vector<uint8_t> Image(uint32_t links) {
    const uint32_t total = 2636 + 104 * links + 76800;
    std::vector<uint8_t> image(total, 0);
    Put32(image, 0, total);
    Put32(image, 564, links);
    if (links == 1) {
        Put32(image, 2636 + 8, 1);            // 8-bit entries
        Put32(image, 2636 + 12, 3);           // inputs
        Put32(image, 2636 + 16, 4);           // outputs
        Put32(image, 2636 + 20, 17);          // grid points
        Put32(image, 2636 + 24, 0x52474220);  // "RGB "
        Put32(image, 2636 + 28, 0x434D594B);  // "CMYK"
    }
    return image;
}

struct Fixture {
    std::vector<uint8_t> bits;  // 4 x 1 pixels of layout 2
    std::vector<uint8_t> cells = {63, 64, 128, 0};
    ThresholdMatrixSet set{};
    std::vector<uint8_t> out;  // 4 planes of 2 rows of 1 byte, then a guard

    Fixture() : out(4 * 2 + 8, kSentinel) {
        const uint8_t ramp[4] = {0, 64, 128, 192};
        for (int x = 0; x < 4; ++x) {
            const uint8_t pixel[4] = {ramp[x], ramp[x], 0, 0xEE};
            bits.insert(bits.end(), pixel, pixel + 4);
        }
        set.polarity = 0;  // not read by this conversion
        for (int p = 0; p < 4; ++p) {
            set.planes[p] = {1, 1, 0, 0, 1, 0, &cells[static_cast<size_t>(p)]};
        }
    }

    uint32_t Convert(ColorTransform* transform, int32_t layout = 2, uint32_t flags = 0,
                     uint32_t dstWidth = 7, int32_t height = 1, uint32_t dstHeight = 2) {
        return TranslateRGBBitmapToBinaryWithScaling(transform, bits.data(), layout, 4, height, 16,
                                                     out.data(), 0, &set, flags, dstWidth,
                                                     dstHeight);
    }
    bool Untouched() const {
        for (uint8_t b : out) {
            if (b != kSentinel) {
                return false;
            }
        }
        return true;
    }
};

// 4 pixels onto 7 take the values 0, 32, 64, 96, 128, 160, 192; a dot is a value above the
// threshold, so 63 prints the last five and 64 the last four. The one source row serves both
// output rows.
const std::vector<uint8_t> kExpected = {0x3E, 0x3E, 0x1E, 0x1E, 0x00, 0x00, 0x00, 0x00};

TEST(ScalingInterface, ResamplesScreensAndPacksFourConsecutivePlanes) {
    std::vector<uint8_t> image = Image(1);
    ColorTransform* transform = CopyColorTransformMToH(image.data());
    ASSERT_NE(transform, nullptr);
    Fixture f;
    EXPECT_EQ(f.Convert(transform), 1u);
    EXPECT_EQ(std::vector<uint8_t>(f.out.begin(), f.out.begin() + 8), kExpected);
    EXPECT_EQ(std::vector<uint8_t>(f.out.begin() + 8, f.out.end()),
              std::vector<uint8_t>(8, kSentinel));
    FreeColorTransform(transform);
}

// A transform without links cannot convert "RGB " to "CMYK": the result is 0, and every output
// row is still written from the unconverted values.
TEST(ScalingInterface, APipelineFailureStillWritesEveryRow) {
    std::vector<uint8_t> image = Image(0);
    ColorTransform* transform = CopyColorTransformMToH(image.data());
    ASSERT_NE(transform, nullptr);
    Fixture f;
    EXPECT_EQ(f.Convert(transform), 0u);
    EXPECT_EQ(std::vector<uint8_t>(f.out.begin(), f.out.begin() + 8), kExpected);
    FreeColorTransform(transform);
}

TEST(ScalingInterface, RefusalsAndNoOpsLeaveTheOutputAlone) {
    std::vector<uint8_t> image = Image(1);
    ColorTransform* transform = CopyColorTransformMToH(image.data());
    ASSERT_NE(transform, nullptr);
    struct Case {
        const char* what;
        int32_t layout;
        uint32_t flags;
        uint32_t dstWidth;
        int32_t height;
        uint32_t dstHeight;
        uint32_t result;
    };
    const Case cases[] = {
        {"no output columns", 2, 0, 0, 1, 2, 0},
        {"2^31 - 1 source rows onto 2", 2, 0, 7, INT32_MAX, 2, 0},
        {"layout 1", 1, 0, 7, 1, 2, 1},
        {"flag 0x04", 2, 0x04, 7, 1, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        EXPECT_EQ(f.Convert(transform, c.layout, c.flags, c.dstWidth, c.height, c.dstHeight),
                  c.result);
        EXPECT_TRUE(f.Untouched());
    }
    Fixture f;
    EXPECT_EQ(f.Convert(nullptr), 0u);
    EXPECT_TRUE(f.Untouched());
    FreeColorTransform(transform);
}

}  // namespace
