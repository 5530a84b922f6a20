// The simulated print: inks multiply on white, each preview pixel is the average of the dots it
// covers in linear light, and the preview does not depend on how the page was cut into bands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <stdexcept>

#include "preview.h"

namespace veldrina::cli {
namespace {

double Linear(uint8_t v) {
    return tools::SrgbToLinear(v / 255.0);
}

Raster FourPlanes(uint32_t width, uint32_t height) {
    Raster r;
    r.geometry = {width, height, OutputFormat::kPlanes, false, (width + 7) / 8};
    r.bytes.assign(r.PlaneBytes() * 4, 0);
    return r;
}

void SetDot(Raster& r, int plane, uint32_t x, uint32_t y) {
    r.bytes[size_t(plane) * r.PlaneBytes() + y * r.geometry.rowBytes + x / 8] |=
        uint8_t(0x80 >> (x % 8));
}

TEST(Preview, InksMultiplyOnWhitePaper) {
    Raster r = FourPlanes(3, 2);
    SetDot(r, 0, 0, 0);                      // cyan alone
    SetDot(r, 0, 1, 0), SetDot(r, 1, 1, 0);  // cyan over magenta
    SetDot(r, 3, 2, 0);                      // black alone; row 1 stays paper
    const RgbImage dots = SimulatedPrint(r, 1, tools::InkCombinations());
    ASSERT_EQ(dots.width, 3u);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(dots.At(0, 0)[c], tools::kInkColours[0][c], 1);
        EXPECT_NEAR(dots.At(2, 0)[c], tools::kInkColours[3][c], 1);
        EXPECT_EQ(dots.At(1, 1)[c], 255);
        const double both = Linear(tools::kInkColours[0][c]) * Linear(tools::kInkColours[1][c]);
        EXPECT_NEAR(Linear(dots.At(1, 0)[c]), both, 0.01) << "channel " << c;
    }
    // Cyan over magenta is darker than either alone: blue, not a mix of the two.
    EXPECT_LT(dots.At(1, 0)[0] + dots.At(1, 0)[1],
              tools::kInkColours[0][1] + tools::kInkColours[1][0]);
}

TEST(Preview, EachPixelAveragesItsDotsInLinearLight) {
    // Black dots on every other pixel of a 26 x 24 page, 4 x 4 dots a preview pixel: half paper
    // and half black ink in reflectance, lighter than the sRGB midpoint. The last column of
    // preview pixels covers two raster columns only, and is the same average.
    Raster r = FourPlanes(26, 24);
    for (uint32_t y = 0; y < 24; ++y) {
        for (uint32_t x = (y & 1); x < 26; x += 2)
            SetDot(r, 3, x, y);
    }
    const RgbImage preview = SimulatedPrint(r, 4, tools::InkCombinations());
    ASSERT_EQ(preview.width, 7u);
    ASSERT_EQ(preview.height, 6u);
    for (uint32_t x : {0u, 3u, 6u}) {
        for (int c = 0; c < 3; ++c) {
            const double expected = (1.0 + Linear(tools::kInkColours[3][c])) / 2;
            EXPECT_NEAR(Linear(preview.At(x, 2)[c]), expected, 0.005) << "x " << x;
        }
    }
    // The ink colours are an input: with black ink printing pure red, the same dots show pink.
    InkTable redBlack = tools::InkCombinations();
    redBlack[8] = {1.0, 0.0, 0.0};
    const RgbImage red = SimulatedPrint(r, 4, redBlack);
    EXPECT_EQ(red.At(1, 1)[0], 255);
    EXPECT_NEAR(Linear(red.At(1, 1)[1]), 0.5, 0.005);
}

// The converting threads finish bands in any order, and the writer takes each band once it and
// those before it are done: every cut of the page into bands, and of the preview into pieces,
// gives the whole page's preview.
TEST(Preview, BandsInAnyOrderAndPiecesOfAnySizeGiveTheSamePreview) {
    Raster r = FourPlanes(37, 29);
    std::mt19937 random(3);
    for (uint8_t& b : r.bytes)
        b = uint8_t(random());
    const InkTable inks = tools::InkCombinations();
    // 13 x 10 pixels of 3 x 3 dots; rows of 39 bytes: pieces of one row, two rows, all rows.
    const RgbImage whole = SimulatedPrint(r, 3, inks);
    for (uint32_t bandRows : {1u, 2u, 5u, 7u}) {
        for (size_t pieceBytes : {size_t{1}, size_t{80}, kPreviewPieceBytes}) {
            std::vector<uint8_t> rows;
            PreviewSink sink(r.geometry, 3, inks, PreviewPixels(rows), pieceBytes);
            std::vector<RasterBand> bands;
            for (uint32_t y0 = 0; y0 < 29; y0 += bandRows) {
                RasterBand& band =
                    bands.emplace_back(RasterBand{y0, std::min(bandRows, 29 - y0), {}});
                for (size_t p = 0; p < 4; ++p) {
                    const uint8_t* from =
                        r.bytes.data() + p * r.PlaneBytes() + y0 * r.geometry.rowBytes;
                    band.bytes.insert(band.bytes.end(), from,
                                      from + band.rows * r.geometry.rowBytes);
                }
            }
            std::vector<size_t> order(bands.size());
            std::iota(order.begin(), order.end(), size_t{0});
            std::shuffle(order.begin(), order.end(), random);
            std::vector<bool> digested(bands.size());
            size_t written = 0;
            for (size_t i : order) {
                sink.Digest(bands[i]);
                digested[i] = true;
                for (; written < bands.size() && digested[written]; ++written)
                    sink.Write(bands[written], {});
            }
            sink.Finish();
            EXPECT_EQ(rows, whole.pixels)
                << bandRows << " rows a band, " << pieceBytes << " bytes a piece";
        }
    }
    // A preview whose last bands never came is refused.
    std::vector<uint8_t> rows;
    PreviewSink sink(r.geometry, 3, inks, PreviewPixels(rows), 80);
    RasterBand top{0, 7, {}};
    for (size_t p = 0; p < 4; ++p) {
        const uint8_t* from = r.bytes.data() + p * r.PlaneBytes();
        top.bytes.insert(top.bytes.end(), from, from + 7 * r.geometry.rowBytes);
    }
    sink.Write(top, sink.Digest(top));
    EXPECT_THROW(sink.Finish(), std::runtime_error);
}

}  // namespace
}  // namespace veldrina::cli
