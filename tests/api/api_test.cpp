// A driver's view: only the public header, only libveldrina.so.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "color_words.h"
#include "veldrina/veldrina.h"

namespace {

// The smallest image a driver can hand in: header, fixed tables, no links, the scratch areas.
std::vector<uint8_t> EmptyImage() {
    const uint32_t total = 2636 + 76800;
    std::vector<uint8_t> image(total, 0);
    std::memcpy(image.data(), &total, 4);
    return image;
}

TEST(PublicInterface, CopiesAndFreesATransform) {
    std::vector<uint8_t> image = EmptyImage();
    ColorTransform* transform = CopyColorTransformMToH(image.data());
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(FreeColorTransform(transform), 0);
}

TEST(PublicInterface, RefusesAnImageTooSmallForItsScratchAreas) {
    std::vector<uint8_t> image = EmptyImage();
    const uint32_t tooSmall = 2636 + 76800 - 1;
    std::memcpy(image.data(), &tooSmall, 4);
    EXPECT_EQ(CopyColorTransformMToH(image.data()), nullptr);
    EXPECT_EQ(CopyColorTransformMToH(nullptr), nullptr);
    EXPECT_EQ(FreeColorTransform(nullptr), 0);
}

}  // namespace

namespace {

// Every export is reachable with the header's signatures, and refuses a call without a transform
// or without its buffers as its failure result, before touching anything.
TEST(PublicInterface, EveryExportRefusesMissingArguments) {
    std::vector<uint8_t> image = EmptyImage();
    ColorTransform* transform = CopyColorTransformMToH(image.data());
    ASSERT_NE(transform, nullptr);
    COLOR color = vtest::MakeColor(1, 2, 3, 4);
    uint8_t pixels[16] = {};
    ThresholdMatrixSet matrices = {};
    BITMAPINFOHEADER header = {};
    RECTL rect = {0, 0, 1, 1};
    PlaneSurface surface = {};

    EXPECT_EQ(TranslateColors(nullptr, &color, 1, COLOR_RGB, &color, COLOR_RGB), 0);
    EXPECT_EQ(TranslateRGBBitmapBits(transform, nullptr, 1, 1, 1, 3, nullptr), 0);
    EXPECT_EQ(TranslateRGBBitmapToBinary(transform, nullptr, 1, 1, 1, 3, pixels, 4, &matrices, 0),
              0u);
    EXPECT_EQ(
        TranslateRGBBitmapToBinaryCache(transform, pixels, 1, 1, 1, 3, nullptr, 4, &matrices, 0),
        0u);
    EXPECT_EQ(TranslateRGBBitmapToBinaryWithScaling(transform, pixels, 1, 1, 1, 3, nullptr, 0,
                                                    &matrices, 0, 1, 1),
              0u);
    EXPECT_EQ(TranslateStretchRGBBitmapToBinary(nullptr, pixels, &header, &rect, &rect, &surface,
                                                &rect, &matrices, 0),
              0u);
    EXPECT_EQ(TranslateStretchRGBBitmapToGrayBinary(nullptr, pixels, &header, &rect, &rect,
                                                    &surface, &rect, &matrices, 0),
              0u);
    EXPECT_EQ(vtest::ColorWord(color, 0), 1);
    EXPECT_EQ(FreeColorTransform(transform), 0);
}

}  // namespace
