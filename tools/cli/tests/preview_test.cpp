// The simulated print: inks multiply on white, and the perceived panel averages in linear light.
#include <gtest/gtest.h>

#include <cmath>

#include "preview.h"

namespace veldrina::cli {
namespace {

double Linear(uint8_t v) {
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

Raster FourPlanes(uint32_t width, uint32_t height) {
    Raster r;
    r.width = width;
    r.height = height;
    r.rowBytes = (width + 7) / 8;
    r.planeSize = r.rowBytes * height;
    r.bytes.assign(r.planeSize * 4, 0);
    return r;
}

void SetDot(Raster& r, int plane, uint32_t x, uint32_t y) {
    r.bytes[size_t(plane) * r.planeSize + y * r.rowBytes + x / 8] |= uint8_t(0x80 >> (x % 8));
}

TEST(Preview, InksMultiplyOnWhitePaper) {
    Raster r = FourPlanes(3, 2);
    SetDot(r, 0, 0, 0);                      // cyan alone
    SetDot(r, 0, 1, 0), SetDot(r, 1, 1, 0);  // cyan over magenta
    SetDot(r, 3, 2, 0);                      // black alone; row 1 stays paper
    const RgbImage dots = CompositeDots(r);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(dots.At(0, 0)[c], kInkColours[0][c]);
        EXPECT_EQ(dots.At(2, 0)[c], kInkColours[3][c]);
        EXPECT_EQ(dots.At(1, 1)[c], 255);
        const double both = Linear(kInkColours[0][c]) * Linear(kInkColours[1][c]);
        EXPECT_NEAR(Linear(dots.At(1, 0)[c]), both, 0.01) << "channel " << c;
    }
    // Cyan over magenta is darker than either alone: blue, not a mix of the two.
    EXPECT_LT(dots.At(1, 0)[0] + dots.At(1, 0)[1], kInkColours[0][1] + kInkColours[1][0]);
}

TEST(Preview, PerceivedToneAveragesDotsInLinearLight) {
    // Black dots on every other pixel of a 24 x 24 page: the eye sees half of paper and half of
    // black ink in reflectance, which is lighter than the sRGB midpoint.
    Raster r = FourPlanes(24, 24);
    for (uint32_t y = 0; y < 24; ++y) {
        for (uint32_t x = (y & 1); x < 24; x += 2)
            SetDot(r, 3, x, y);
    }
    const RgbImage input{24, 24, std::vector<uint8_t>(24 * 24 * 3, 128)};
    const RgbImage preview = MakePreview(input, RenderRequest{}, r);
    ASSERT_EQ(preview.width, 24u * 3 + 16);
    const uint8_t* perceived = preview.At(2 * 24 + 16 + 12, 24 + 12);
    for (int c = 0; c < 3; ++c) {
        const double expected = (1.0 + Linear(kInkColours[3][c])) / 2;
        EXPECT_NEAR(Linear(perceived[c]), expected, 0.01) << "channel " << c;
    }
    // The input panel is the input itself at the raster's own size.
    EXPECT_EQ(preview.At(5, 24 + 5)[0], 128);
}

}  // namespace
}  // namespace veldrina::cli
