// The built-in printer as it prints: colours through the built-in transform (converted by the
// library) and onto paper by the simulated print that the preview composites. Ramps to black
// must darken smoothly all the way to the rich black at RGB 0, 0, 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "colour_difference.h"
#include "printer_model.h"
#include "tools_test_support.h"
#include "transform_builder.h"

namespace veldrina::tools {
namespace {

using Rgb = std::array<uint8_t, 3>;

Rgb FromHsv(double hue, double saturation, double value) {
    const double h = std::fmod(hue, 360.0) / 60.0;
    const double c = value * saturation, x = c * (1.0 - std::fabs(std::fmod(h, 2.0) - 1.0));
    std::array<double, 3> rgb{};
    switch (static_cast<int>(h)) {
        case 0:
            rgb = {c, x, 0};
            break;
        case 1:
            rgb = {x, c, 0};
            break;
        case 2:
            rgb = {0, c, x};
            break;
        case 3:
            rgb = {0, x, c};
            break;
        case 4:
            rgb = {x, 0, c};
            break;
        default:
            rgb = {c, 0, x};
            break;
    }
    const double m = value - c;
    const auto byte = [&](double v) { return static_cast<uint8_t>(std::lround((v + m) * 255)); };
    return {byte(rgb[0]), byte(rgb[1]), byte(rgb[2])};
}

// The colours the ramps start from: primaries, secondaries, white, skin tones, warm browns,
// dark olives, grays, and a wheel of hues at four strengths.
std::vector<Rgb> RampStarts() {
    std::vector<Rgb> starts = {
        {255, 0, 0},     {0, 255, 0},     {0, 0, 255},     {0, 255, 255},   {255, 0, 255},
        {255, 255, 0},   {255, 255, 255}, {255, 224, 196}, {241, 194, 167}, {224, 172, 138},
        {198, 134, 103}, {161, 102, 72},  {111, 68, 49},   {141, 85, 36},   {200, 100, 50},
        {120, 70, 20},   {90, 60, 30},    {37, 34, 12},    {128, 128, 0},   {110, 120, 40},
        {85, 107, 47},   {60, 70, 20},    {192, 192, 192}, {128, 128, 128}, {64, 64, 64},
        {100, 150, 200}, {255, 128, 0},   {128, 0, 64},
    };
    for (int hue = 0; hue < 360; hue += 30) {
        for (const auto& [s, v] : {std::pair{1.0, 1.0}, std::pair{0.5, 1.0}, std::pair{0.8, 0.6},
                                   std::pair{0.4, 0.45}}) {
            starts.push_back(FromHsv(hue, s, v));
        }
    }
    return starts;
}

constexpr int kSteps = 256;

// The print multiplies the inks, so between two grid nodes that both print no darker than RGB 0
// the interpolated inks can dip a little below it (in saturated dark blues, where cyan and
// magenta under black are darker than the neutral rich black).
constexpr double kBetweenNodes = 0.5;  // L*

// Step i of the ramp from `start` (i = 0) to black (i = 255), in sRGB values.
Pixel RampStep(const Rgb& start, int i) {
    Pixel p{0, 0, 0, 0};
    for (size_t c = 0; c < 3; ++c) {
        p[c] = static_cast<uint16_t>(std::lround(start[c] * double(kSteps - 1 - i) / (kSteps - 1)));
    }
    return p;
}

InkValues Inks(const Pixel& cmyk8) {
    return {cmyk8[0] / 255.0, cmyk8[1] / 255.0, cmyk8[2] / 255.0, cmyk8[3] / 255.0};
}

Lab Printed(const InkValues& inks) {
    return LabOfLinearSrgb(SimulatedPrint(inks));
}

// Where black replaces C, M and Y, an ink steps down one 8-bit value a step or two before black
// steps up, and in the shadows a single value moves L* by a few tenths; in saturated violets
// the grid's cells also bend the model's inks a little. A ramp may lighten by that much (under
// ΔE2000 0.6), never more.
constexpr double kLargestRise = 0.85;  // L*

// The darkest neutral patch (CIELAB chroma at most 2) of full black over C, M and Y that the
// printer can make within an ink limit, searched over ink values in steps of 15.
double DarkestWithin(double inkLimit) {
    double darkest = 100;
    for (int c = 0; c <= 255; c += 15)
        for (int m = 0; m <= 255; m += 15)
            for (int y = 0; y <= 255 && c + m + y + 255 <= inkLimit * 255; y += 15) {
                const Lab lab = Printed(Inks({uint16_t(c), uint16_t(m), uint16_t(y), 255}));
                if (std::hypot(lab.a, lab.b) <= 2.0)
                    darkest = std::min(darkest, lab.l);
            }
    return darkest;
}

TEST(BuiltInPrinter, RampsToBlackDarkenSmoothlyOntoTheRichBlack) {
    if (vtools::LibraryTranslateColors() == nullptr) {
        GTEST_SKIP() << "libveldrina has no TranslateColors";
    }
    const std::vector<Rgb> starts = RampStarts();
    ASSERT_GE(starts.size(), 64u);
    std::vector<Pixel> colours;
    for (const Rgb& start : starts) {
        for (int i = 0; i < kSteps; ++i) {
            colours.push_back(RampStep(start, i));
        }
    }
    const double darkestPossible = DarkestWithin(3.0);
    for (int g : {17, 33}) {
        const std::vector<uint8_t> image = BuildDefaultTransformImage(Engine::kA, g);
        std::vector<Pixel> cmyk;
        ASSERT_TRUE(vtools::TranslateWithLibrary(image, colours, COLOR_CMYK, &cmyk));
        const double black = Printed(Inks(cmyk[kSteps - 1])).l;
        double worstStep = 0, worstRise = 0;
        int mostInk = 0;
        for (size_t r = 0; r < starts.size(); ++r) {
            const std::string what =
                std::to_string(g) + " points, ramp from " + std::to_string(starts[r][0]) + "," +
                std::to_string(starts[r][1]) + "," + std::to_string(starts[r][2]);
            const Pixel* ramp = &cmyk[r * kSteps];
            EXPECT_EQ(ramp[kSteps - 1], cmyk[kSteps - 1]) << what << " ends elsewhere";
            for (int i = 1; i < kSteps; ++i) {
                const Lab before = Printed(Inks(ramp[i - 1])), after = Printed(Inks(ramp[i]));
                const double step = DeltaE2000(before, after);
                const double rise = after.l - before.l;
                worstStep = std::max(worstStep, step);
                worstRise = std::max(worstRise, rise);
                EXPECT_LE(step, 1.5) << what << ", step " << i;
                EXPECT_LE(rise, kLargestRise) << what << ", step " << i;
                EXPECT_GE(after.l, black - kBetweenNodes)
                    << what << ", step " << i << " below RGB 0";
                mostInk = std::max(mostInk, ramp[i][0] + ramp[i][1] + ramp[i][2] + ramp[i][3]);
            }
        }
        EXPECT_LE(mostInk, 765 + 2) << "beyond the 300 % ink limit (and its rounding)";
        std::printf(
            "%d points: largest step dE2000 %.2f, largest lightness rise %.3f; RGB 0 prints "
            "L* %.2f, the darkest neutral rich black within 300 %% L* %.2f\n",
            g, worstStep, worstRise, black, darkestPossible);
        EXPECT_LE(black, darkestPossible + 0.5) << "RGB 0 is not the darkest the printer prints";
        // A rich black: black ink at its fullest with C, M and Y under it.
        const Pixel rgb0 = cmyk[kSteps - 1];
        EXPECT_EQ(rgb0[3], 255);
        EXPECT_GT(std::min({rgb0[0], rgb0[1], rgb0[2]}), 100);
    }
}

}  // namespace
}  // namespace veldrina::tools
