// The built-in printer prints what its input shows: flat patches through the built-in transform
// and the blue-noise screens, seen through the preview's perceived-tone computation, keep the
// input's lightness (down to the darkest the black ink prints) and the hue of the primaries and
// secondaries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "cli_support.h"
#include "preview.h"
#include "threshold_matrix.h"

namespace veldrina::cli::test {
namespace {

struct Lab {
    double l, a, b;
};

// CIELAB (D65 white) of linear sRGB.
Lab LabOfLinear(const std::array<double, 3>& rgb) {
    const double x = (0.4124 * rgb[0] + 0.3576 * rgb[1] + 0.1805 * rgb[2]) / 0.9505;
    const double y = 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
    const double z = (0.0193 * rgb[0] + 0.1192 * rgb[1] + 0.9505 * rgb[2]) / 1.0890;
    auto f = [](double t) {
        return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0;
    };
    return {116.0 * f(y) - 16.0, 500.0 * (f(x) - f(y)), 200.0 * (f(y) - f(z))};
}

Lab LabOfSrgb(const std::array<uint8_t, 3>& srgb) {
    return LabOfLinear({tools::SrgbToLinear(srgb[0] / 255.0), tools::SrgbToLinear(srgb[1] / 255.0),
                        tools::SrgbToLinear(srgb[2] / 255.0)});
}

double Hue(const Lab& c) {
    return std::atan2(c.b, c.a) * 180.0 / M_PI;
}

double HueDifference(const Lab& p, const Lab& q) {
    const double d = std::fabs(Hue(p) - Hue(q));
    return std::min(d, 360.0 - d);
}

// Patches one blue-noise tile (64 x 64) wide and high, side by side: each prints exactly its
// values' share of the cells. The perceived tone is the preview's, 4 x 4 dots a pixel (none
// straddles two patches), averaged over the patch.
constexpr uint32_t kSide = 64;
constexpr uint32_t kFactor = 4;

std::vector<Lab> PerceivedPatches(const std::vector<std::array<uint8_t, 3>>& colours) {
    const auto width = uint32_t(colours.size()) * kSide;
    RgbImage image{width, kSide, std::vector<uint8_t>(size_t{width} * kSide * 3)};
    for (uint32_t y = 0; y < kSide; ++y) {
        for (uint32_t x = 0; x < width; ++x)
            std::copy_n(colours[x / kSide].data(), 3, image.At(x, y));
    }
    const screens::MatrixSet set = screens::MakeBlueNoiseSet();
    RenderResult result;
    const Raster raster =
        RenderInMemory(image, RenderRequest{}, screens::ToLibrarySet(set), &result);
    EXPECT_NE(result.word, 0u);
    const RgbImage perceived = SimulatedPrint(raster, kFactor, tools::InkCombinations());

    std::vector<Lab> patches;
    const uint32_t side = kSide / kFactor;
    for (size_t i = 0; i < colours.size(); ++i) {
        std::array<double, 3> sum{};
        uint32_t count = 0;
        for (uint32_t y = 0; y < side; ++y) {
            for (uint32_t x = 0; x < side; ++x, ++count) {
                const uint8_t* p = perceived.At(uint32_t(i) * side + x, y);
                for (size_t c = 0; c < 3; ++c)
                    sum[c] += tools::SrgbToLinear(p[c] / 255.0);
            }
        }
        patches.push_back(LabOfLinear({sum[0] / count, sum[1] / count, sum[2] / count}));
    }
    return patches;
}

TEST(PerceivedTone, GraysKeepTheirLightnessDownToTheRichBlack) {
    // Grays of 5 % to 95 % ink (sRGB values 95 % down to 5 %), and paper white.
    std::vector<std::array<uint8_t, 3>> grays;
    for (int percent = 0; percent <= 95; percent += 5) {
        const auto v = uint8_t(std::lround(255.0 * (100 - percent) / 100.0));
        grays.push_back({v, v, v});
    }
    const std::vector<Lab> printed = PerceivedPatches(grays);
    // Nothing prints darker than the rich black, the end of the neutral ladder; the input's
    // lightness is the aim above that.
    const double blackInk = tools::LightnessOfLinear(tools::SimulatedPrint(tools::RichBlack(3.0)));
    for (size_t i = 0; i < grays.size(); ++i) {
        const double input = LabOfSrgb(grays[i]).l;
        const double aim = std::max(input, blackInk);
        std::printf("gray %3d: input L* %5.1f, perceived L* %5.1f (a* %5.1f, b* %5.1f)\n",
                    grays[i][0], input, printed[i].l, printed[i].a, printed[i].b);
        EXPECT_NEAR(printed[i].l, aim, 3.5) << "gray " << int(grays[i][0]);
        EXPECT_LT(std::hypot(printed[i].a, printed[i].b), 3.0) << "gray " << int(grays[i][0]);
        // Darker input prints darker, until both reach the darkest the black ink prints.
        if (i > 0 && LabOfSrgb(grays[i - 1]).l > blackInk) {
            EXPECT_LT(printed[i].l, printed[i - 1].l) << "gray " << int(grays[i][0]);
        } else if (i > 0) {
            EXPECT_LE(printed[i].l, printed[i - 1].l) << "gray " << int(grays[i][0]);
        }
    }
}

struct ColourCase {
    std::array<uint8_t, 3> rgb;
    double hueTolerance;  // degrees
    // The light colours lie well inside what the inks print and keep their lightness; the
    // saturated and the dark ones are as light as the inks let them be, which is not checked.
    std::optional<double> lightnessTolerance;
};

TEST(PerceivedTone, ColoursKeepTheirHue) {
    // Red, green, blue and yellow print as the inks' overprints in their own hue; process cyan
    // and magenta lie bluer and redder than sRGB's, and the model brings them nearer.
    const ColourCase cases[] = {
        {{255, 0, 0}, 5, {}},       {{0, 255, 0}, 5, {}},       {{0, 0, 255}, 5, {}},
        {{255, 255, 0}, 8, {}},     {{0, 255, 255}, 20, {}},    {{255, 0, 255}, 30, {}},
        {{224, 172, 140}, 10, 5.0}, {{255, 219, 172}, 10, 5.0}, {{141, 85, 36}, 15, {}},
        {{200, 100, 50}, 8, {}},    {{100, 150, 200}, 15, {}},
    };
    std::vector<std::array<uint8_t, 3>> colours;
    for (const ColourCase& c : cases)
        colours.push_back(c.rgb);
    const std::vector<Lab> printed = PerceivedPatches(colours);
    for (size_t i = 0; i < colours.size(); ++i) {
        const Lab input = LabOfSrgb(colours[i]);
        std::printf("%3d,%3d,%3d: input L* %5.1f hue %6.1f, perceived L* %5.1f hue %6.1f\n",
                    colours[i][0], colours[i][1], colours[i][2], input.l, Hue(input), printed[i].l,
                    Hue(printed[i]));
        const std::string what = std::to_string(colours[i][0]) + "," +
                                 std::to_string(colours[i][1]) + "," +
                                 std::to_string(colours[i][2]);
        EXPECT_LT(HueDifference(printed[i], input), cases[i].hueTolerance) << what;
        if (cases[i].lightnessTolerance) {
            EXPECT_NEAR(printed[i].l, input.l, *cases[i].lightnessTolerance) << what;
        }
    }
}

}  // namespace
}  // namespace veldrina::cli::test
