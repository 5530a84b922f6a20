// A flat patch prints, per ink, the fraction of dots that its converted value asks for: with
// thresholds spread evenly over 0..255 and the direct rule, value / 256.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "cli_support.h"
#include "printer_model.h"
#include "threshold_matrix.h"

namespace veldrina::cli::test {
namespace {

struct Patch {
    uint8_t r, g, b;
    const char* screen;
    uint32_t side;       // the patch is side x side pixels
    uint32_t tileCells;  // cells of each matrix when the patch holds whole tiles only, else 0
};

// Blue noise (64 x 64) and ordered dither (16 x 16, 8 x 8) tile the patch whole; the clustered
// tiles (53, 53, 49 and 50 a side) leave part tiles at the edges.
const Patch kPatches[] = {
    {200, 120, 60, "bluenoise", 128, 4096}, {240, 230, 200, "bluenoise", 128, 4096},
    {60, 90, 130, "bayer", 96, 256},        {130, 160, 40, "bayer8", 64, 64},
    {200, 120, 60, "cluster", 159, 0},      {90, 60, 70, "cluster", 159, 0},
};

void PrintTo(const Patch& p, std::ostream* os) {
    *os << int(p.r) << "," << int(p.g) << "," << int(p.b) << " " << p.screen;
}

class FlatPatch : public CliTest, public ::testing::WithParamInterface<Patch> {};

TEST_P(FlatPatch, DotFractionMatchesConvertedValue) {
    const Patch& patch = GetParam();
    WriteRgbPng(dir_ / "flat.png", Flat(patch.side, patch.side, patch.r, patch.g, patch.b));
    const CliRun run =
        Run(std::string("render flat.png -o out --no-preview --screen ") + patch.screen);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;

    // The value the library converts the colour to, through the same built-in transform.
    const TransformPtr transform = DefaultTransform(tools::Engine::kA);
    COLOR in{{uint16_t(patch.r * 257), uint16_t(patch.g * 257), uint16_t(patch.b * 257), 0}};
    COLOR cmyk{};
    ASSERT_EQ(TranslateColors(transform.get(), &in, 1, COLOR_RGB, &cmyk, COLOR_CMYK), 1);

    const std::vector<uint8_t> raster = ReadBytes(dir_ / "out" / "raster.bin");
    const size_t rowBytes = (patch.side + 7) / 8, planeSize = rowBytes * patch.side;
    ASSERT_EQ(raster.size(), planeSize * 4);
    const char* names[4] = {"cyan", "magenta", "yellow", "black"};
    int inked = 0;
    for (int p = 0; p < 4; ++p) {
        const double value = cmyk.channel[p] / 257.0;
        const double expected = value / 256.0;
        const uint64_t dots =
            CountDots(raster.data() + p * planeSize, rowBytes, patch.side, patch.side);
        const double got = double(dots) / (double(patch.side) * patch.side);
        if (patch.tileCells != 0) {
            // Whole tiles: each prints ceil(v N / 256) of its N cells, v / 256 to within 1 / N.
            const uint64_t perTile = (uint64_t(std::lround(value)) * patch.tileCells + 255) / 256;
            const uint64_t tiles = uint64_t{patch.side} * patch.side / patch.tileCells;
            EXPECT_EQ(dots, perTile * tiles) << names[p] << " value " << value;
        }
        // Within 1 %, or within one level for a matrix of fewer than 100 cells.
        const double tolerance =
            patch.tileCells != 0 && patch.tileCells < 100 ? 1.0 / patch.tileCells : 0.01;
        EXPECT_NEAR(got, expected, tolerance) << names[p] << " value " << value;
        inked += value > 0;
        // The command prints the same coverage.
        const size_t at = run.out.find(std::string(names[p]) + " ", run.out.find("ink coverage:"));
        ASSERT_NE(at, std::string::npos) << run.out;
        EXPECT_NEAR(std::stod(run.out.substr(at + std::strlen(names[p]) + 1)), 100.0 * got, 0.01);
    }
    EXPECT_GE(inked, 2) << "a patch of one ink would test little";
}

INSTANTIATE_TEST_SUITE_P(Patches, FlatPatch, ::testing::ValuesIn(kPatches), [](const auto& info) {
    return std::string(info.param.screen) + "_" + std::to_string(info.index);
});

// The preview of a flat patch, 3 x 3 dots a pixel: every pixel is the average, in linear light,
// of the colours of the ink combinations of its nine dots in raster.bin, so its tone is the
// printed one (an average of sRGB values would come out darker).
TEST_F(CliTest, PreviewPixelIsTheAverageOfItsDots) {
    constexpr uint32_t kSide = 96, kFactor = 3;
    WriteRgbPng(dir_ / "flat.png", Flat(kSide, kSide, 170, 120, 90));
    const CliRun run = Run("render flat.png -o out --preview-size 32");
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::vector<uint8_t> raster = ReadBytes(dir_ / "out" / "raster.bin");
    const size_t rowBytes = kSide / 8, planeSize = rowBytes * kSide;
    ASSERT_EQ(raster.size(), planeSize * 4);
    const RgbImage preview = ReadImage(dir_ / "out" / "preview.png");
    ASSERT_EQ(preview.width, kSide / kFactor);
    ASSERT_EQ(preview.height, kSide / kFactor);

    const auto inks = tools::InkCombinations();
    int worst = 0, mixed = 0;
    for (uint32_t py = 0; py < preview.height; ++py) {
        for (uint32_t px = 0; px < preview.width; ++px) {
            std::array<double, 3> sum{};
            std::array<int, 16> seen{};
            for (uint32_t y = py * kFactor; y < (py + 1) * kFactor; ++y) {
                for (uint32_t x = px * kFactor; x < (px + 1) * kFactor; ++x) {
                    size_t combo = 0;
                    for (size_t p = 0; p < 4; ++p) {
                        const uint8_t byte = raster[p * planeSize + y * rowBytes + x / 8];
                        combo |= size_t((byte >> (7 - x % 8)) & 1) << p;
                    }
                    ++seen[combo];
                    for (size_t c = 0; c < 3; ++c)
                        sum[c] += inks[combo][c];
                }
            }
            mixed += std::count_if(seen.begin(), seen.end(), [](int n) { return n > 0; }) > 1;
            for (size_t c = 0; c < 3; ++c) {
                const double expected = 255.0 * tools::LinearToSrgb(sum[c] / (kFactor * kFactor));
                worst =
                    std::max(worst, int(std::lround(std::fabs(preview.At(px, py)[c] - expected))));
            }
        }
    }
    EXPECT_LE(worst, 1);
    // The pixels average different dots, or the check would be a composite of single dots.
    EXPECT_GT(mixed, int(preview.width * preview.height / 2));
}

}  // namespace
}  // namespace veldrina::cli::test
