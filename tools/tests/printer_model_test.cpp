// The built-in printer as it prints: colours through the built-in transform (converted by the
// library) and onto paper by the simulated print that the preview composites. Ramps to black
// must darken smoothly all the way to the rich black at RGB 0, 0, 0, the darkest the inks print
// within the ink limit.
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

// Where black takes over from C, M and Y, each ink is whole values of 8 bits, and those of the
// inks that give way and of black rarely step at the same colour: between two neighbouring
// steps C and M may give a value each before black gains its own. Darker input never prints
// lighter than that quantisation: than one value less of every ink would print at the step.
double QuantisationRise(const Pixel& cmyk8) {
    Pixel less = cmyk8;
    for (uint16_t& v : less) {
        v = v > 0 ? uint16_t(v - 1) : 0;
    }
    return Printed(Inks(less)).l - Printed(Inks(cmyk8)).l;
}

// The darkest patch the four inks print within an ink limit, searched over ink values in steps
// of 15 and at full.
double DarkestWithin(double inkLimit) {
    double darkest = 100;
    const auto values = [] {
        std::vector<int> v;
        for (int x = 0; x < 255; x += 15)
            v.push_back(x);
        v.push_back(255);
        return v;
    }();
    for (int k : values)
        for (int c : values)
            for (int m : values)
                for (int y : values)
                    if (c + m + y + k <= inkLimit * 255)
                        darkest = std::min(
                            darkest,
                            Printed(Inks({uint16_t(c), uint16_t(m), uint16_t(y), uint16_t(k)})).l);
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
        const Lab black = Printed(Inks(cmyk[kSteps - 1]));
        double worstStep = 0, worstRise = 0, worstShare = 0;
        size_t rises = 0;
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
                EXPECT_LE(step, 1.5) << what << ", step " << i;
                if (rise > 0) {
                    ++rises;
                    worstRise = std::max(worstRise, rise);
                    worstShare = std::max(worstShare, rise / QuantisationRise(ramp[i]));
                    EXPECT_LE(rise, QuantisationRise(ramp[i]))
                        << what << ", step " << i << ": lighter by more than one value of each ink";
                }
                EXPECT_GE(after.l, black.l) << what << ", step " << i << " below RGB 0";
                mostInk = std::max(mostInk, ramp[i][0] + ramp[i][1] + ramp[i][2] + ramp[i][3]);
            }
        }
        EXPECT_LE(mostInk, 765) << "beyond the 300 % ink limit";
        std::printf(
            "%d points: largest step dE2000 %.2f; %zu of %zu steps lighter, by at most L* %.3f "
            "(%.0f %% of one value of each ink); RGB 0 prints L* %.2f (chroma %.2f), the darkest "
            "within 300 %% L* %.2f\n",
            g, worstStep, rises, starts.size() * (kSteps - 1), worstRise, 100 * worstShare, black.l,
            std::hypot(black.a, black.b), darkestPossible);
        EXPECT_LE(black.l, darkestPossible) << "RGB 0 is not the darkest the printer prints";
        EXPECT_LE(std::hypot(black.a, black.b), 4.0) << "RGB 0 is no near-neutral black";
        // A rich black: black ink at its fullest with colour inks under it.
        const Pixel rgb0 = cmyk[kSteps - 1];
        EXPECT_EQ(rgb0[3], 255);
        EXPECT_GT(rgb0[0] + rgb0[1] + rgb0[2], 255);
    }
}

// The darkest colour is RGB 0 not only along the ramps: no colour of the cube, through the
// library, prints darker. Grays keep neutral down to the darkest neutral within the limit
// (about L* 2.6); the last few sRGB values below it lean toward RGB 0's near-neutral black.
TEST(BuiltInPrinter, NothingPrintsDarkerThanRgbZeroAndGraysStayNeutral) {
    if (vtools::LibraryTranslateColors() == nullptr) {
        GTEST_SKIP() << "libveldrina has no TranslateColors";
    }
    std::vector<Pixel> colours;
    for (int r = 0; r < 256; r += 3)
        for (int g = 0; g < 256; g += 3)
            for (int b = 0; b < 256; b += 3)
                colours.push_back({uint16_t(r), uint16_t(g), uint16_t(b), 0});
    const size_t grays = colours.size();
    for (int v = 0; v < 256; ++v)
        colours.push_back({uint16_t(v), uint16_t(v), uint16_t(v), 0});
    std::vector<Pixel> cmyk;
    ASSERT_TRUE(vtools::TranslateWithLibrary(BuildDefaultTransformImage(Engine::kA, 33), colours,
                                             COLOR_CMYK, &cmyk));
    const double black = Printed(Inks(cmyk[0])).l;
    for (size_t i = 0; i < colours.size(); ++i) {
        const Lab lab = Printed(Inks(cmyk[i]));
        EXPECT_GE(lab.l, black) << colours[i][0] << "," << colours[i][1] << "," << colours[i][2];
        if (i >= grays) {
            EXPECT_LT(std::hypot(lab.a, lab.b), lab.l > 3.0 ? 2.0 : 4.0)
                << "gray " << colours[i][0];
        }
    }
}

}  // namespace
}  // namespace veldrina::tools
