// The stretched conversions as a driver calls them: only the public header, only libveldrina.so.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "veldrina/veldrina.h"

namespace {

// Header, fixed tables, no links, the scratch areas.
std::vector<uint8_t> EmptyImage() {
    const uint32_t total = 2636 + 76800;
    std::vector<uint8_t> image(total, 0);
    std::memcpy(image.data(), &total, 4);
    return image;
}

struct Scene {
    Scene() {
        transform = CopyColorTransformMToH(image.data());
        header.biSize = 40;
        header.biWidth = 2;
        header.biHeight = 2;  // bottom-up
        header.biPlanes = 1;
        header.biBitCount = 24;
        // Stored bottom row first, blue first: top row white then red, bottom row black then blue.
        const uint8_t rows[2][8] = {{0, 0, 0, 255, 0, 0, 0, 0}, {255, 255, 255, 0, 0, 255, 0, 0}};
        std::memcpy(bits, rows, sizeof bits);
        for (auto& plane : planes) {
            plane.assign(8, 0x5A);  // 4 rows of 2 bytes
        }
        surface = PlaneSurface{16, 4, 2, 0, 0, {}};
        for (int p = 0; p < 4; ++p) {
            surface.planes[p] = planes[p].data();
        }
        matrices.polarity = 1;
        for (auto& plane : matrices.planes) {
            plane = ThresholdPlane{1, 1, 0, 0, 1, 0, &threshold};
        }
    }
    ~Scene() { FreeColorTransform(transform); }

    std::vector<uint8_t> image = EmptyImage();
    ColorTransform* transform = nullptr;
    BITMAPINFOHEADER header{};
    uint8_t bits[16];
    std::vector<uint8_t> planes[4];
    PlaneSurface surface{};
    uint8_t threshold = 127;
    ThresholdMatrixSet matrices{};
    RECTL src{0, 0, 2, 2}, dst{0, 0, 4, 4}, clip{0, 0, 4, 4};
};

TEST(PublicStretch, ScreensTheBitmapAsReadIntoFourPlanes) {
    Scene s;
    ASSERT_NE(s.transform, nullptr);
    // Flag 0x04: the pixels are screened as read (R, G, B, 0 against C, M, Y, K).
    EXPECT_EQ(TranslateStretchRGBBitmapToBinary(s.transform, s.bits, &s.header, &s.src, &s.dst,
                                                &s.surface, &s.clip, &s.matrices, 0x04),
              0x0Fu);
    // Each source pixel covers 2 x 2 destination pixels; the low nibble of each row's first
    // byte and the second byte are outside the run and keep their value.
    const uint8_t c[4] = {0xFA, 0xFA, 0x0A, 0x0A};
    const uint8_t m[4] = {0xCA, 0xCA, 0x0A, 0x0A};
    const uint8_t y[4] = {0xCA, 0xCA, 0x3A, 0x3A};
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(s.planes[0][2 * row], c[row]) << row;
        EXPECT_EQ(s.planes[1][2 * row], m[row]) << row;
        EXPECT_EQ(s.planes[2][2 * row], y[row]) << row;
        EXPECT_EQ(s.planes[3][2 * row], 0x0A) << row;
        for (int p = 0; p < 4; ++p) {
            EXPECT_EQ(s.planes[p][2 * row + 1], 0x5A);
        }
    }
}

TEST(PublicStretch, GrayConversionWritesOnlyTheBlackPlane) {
    Scene s;
    s.surface.planes[0] = s.surface.planes[1] = s.surface.planes[2] = nullptr;
    // K = 255 - luminance: white 0, red 179, black 255, blue 228; all but white print, and with
    // flag 0x02 a printed dot is a cleared bit.
    EXPECT_EQ(TranslateStretchRGBBitmapToGrayBinary(s.transform, s.bits, &s.header, &s.src, &s.dst,
                                                    &s.surface, &s.clip, &s.matrices, 0x03),
              0x11u);
    const uint8_t k[4] = {0xCA, 0xCA, 0x0A, 0x0A};
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(s.planes[3][2 * row], k[row]) << row;
    }
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(s.planes[p], std::vector<uint8_t>(8, 0x5A));
    }
}

TEST(PublicStretch, InvalidArgumentsWriteNothing) {
    Scene s;
    const RECTL outside{0, 0, 17, 4};
    EXPECT_EQ(TranslateStretchRGBBitmapToBinary(s.transform, s.bits, &s.header, &s.src, &s.dst,
                                                &s.surface, &outside, &s.matrices, 0x04),
              0u);
    EXPECT_EQ(TranslateStretchRGBBitmapToGrayBinary(nullptr, s.bits, &s.header, &s.src, &s.dst,
                                                    &s.surface, &s.clip, &s.matrices, 0),
              0u);
    for (const auto& plane : s.planes) {
        EXPECT_EQ(plane, std::vector<uint8_t>(8, 0x5A));
    }
}

}  // namespace
