// A flat patch prints, per ink, the fraction of dots that its converted value asks for: with
// thresholds spread evenly over 0..255 and the direct rule, value / 256.
#include <cstdio>
#include <cstring>

#include "cli_support.h"
#include "threshold_matrix.h"

namespace veldrina::cli::test {
namespace {

struct Patch {
    uint8_t r, g, b;
    const char* screen;
    uint32_t side;  // the patch is side x side pixels
};

// Blue noise (64 x 64) and ordered dither (16 x 16) tile the patch whole; the clustered tiles
// (53, 53, 49 and 50 a side) leave part tiles at the edges.
const Patch kPatches[] = {
    {200, 120, 60, "bluenoise", 128}, {240, 230, 200, "bluenoise", 128},
    {60, 90, 130, "bayer", 96},       {130, 160, 40, "bayer8", 64},
    {200, 120, 60, "cluster", 159},   {90, 60, 70, "cluster", 159},
};

void PrintTo(const Patch& p, std::ostream* os) {
    *os << int(p.r) << "," << int(p.g) << "," << int(p.b) << " " << p.screen;
}

class FlatPatch : public CliTest, public ::testing::WithParamInterface<Patch> {};

TEST_P(FlatPatch, DotFractionMatchesConvertedValue) {
    const Patch& patch = GetParam();
    WriteRgbPng(dir_ / "flat.png", Flat(patch.side, patch.side, patch.r, patch.g, patch.b));
    const CliRun run = Run(std::string("render flat.png -o out --no-preview --screen ") + patch.screen);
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
        const double got = double(CountDots(raster.data() + p * planeSize, rowBytes, patch.side,
                                            patch.side)) / (double(patch.side) * patch.side);
        EXPECT_NEAR(got, expected, 0.01) << names[p] << " value " << value;
        inked += value > 0;
        // The command prints the same coverage.
        const size_t at = run.out.find(std::string(names[p]) + " ", run.out.find("ink coverage:"));
        ASSERT_NE(at, std::string::npos) << run.out;
        EXPECT_NEAR(std::stod(run.out.substr(at + std::strlen(names[p]) + 1)), 100.0 * got, 0.01);
    }
    EXPECT_GE(inked, 2) << "a patch of one ink would test little";
}

INSTANTIATE_TEST_SUITE_P(Patches, FlatPatch, ::testing::ValuesIn(kPatches),
                         [](const auto& info) {
                             return std::string(info.param.screen) + "_" +
                                    std::to_string(info.index);
                         });

}  // namespace
}  // namespace veldrina::cli::test
