#include "printer_model.h"

#include <algorithm>
#include <cmath>

namespace veldrina::tools {
namespace {

// CIE L* of relative luminance y (0..1), and back.
constexpr double kLabEpsilon = 216.0 / 24389.0;
constexpr double kLabKappa = 24389.0 / 27.0;

double Lightness(double y) {
    return y > kLabEpsilon ? 116.0 * std::cbrt(y) - 16.0 : kLabKappa * y;
}

double LuminanceOfLightness(double l) {
    return l > kLabKappa * kLabEpsilon ? std::pow((l + 16.0) / 116.0, 3.0) : l / kLabKappa;
}

// Rec. 709 luminance weights of the sRGB primaries.
double Luminance(const std::array<double, 3>& linear) {
    return 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2];
}

double BlackInkLuminance() {
    const auto& k = kInkColours[3];
    return Luminance(
        {SrgbToLinear(k[0] / 255.0), SrgbToLinear(k[1] / 255.0), SrgbToLinear(k[2] / 255.0)});
}

// The threshold rule prints value v on v / 256 of the cells: coverage a needs value 256 a, and
// the most that prints is 255 / 256.
constexpr double kValueSteps = 256.0;
constexpr double kMostCoverage = 255.0 / kValueSteps;

// Below this L* the tone is bent onto the black ink's L*: a quadratic in L / kShadowKnee that
// starts at the black's L* and meets the identity at the knee with the same slope. The knee must
// lie at least twice the black's L* (about 12 here) for the curve to rise throughout.
constexpr double kShadowKnee = 26.0;

double PrintableLuminance(double linear, double blackLightness) {
    const double l = Lightness(linear);
    if (l >= kShadowKnee) {
        return linear;
    }
    const double slope = kShadowKnee / (kShadowKnee - blackLightness);  // at the knee, in s
    const double s = l / kShadowKnee;
    const double curve = (2.0 - slope) * s + (slope - 1.0) * s * s;
    return LuminanceOfLightness(blackLightness + (kShadowKnee - blackLightness) * curve);
}

// Yellow added to cyan (and cyan to magenta) at full strength, in coverage.
constexpr double kCyanYellow = 0.5;
constexpr double kMagentaCyan = 0.3;

}  // namespace

double SrgbToLinear(double encoded) {
    const double c = std::clamp(encoded, 0.0, 1.0);
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double LinearToSrgb(double linear) {
    const double l = std::clamp(linear, 0.0, 1.0);
    return l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055;
}

std::array<std::array<double, 3>, 16> InkCombinations() {
    std::array<std::array<double, 3>, 16> table{};
    for (size_t combo = 0; combo < table.size(); ++combo) {
        for (size_t c = 0; c < 3; ++c) {
            double reflectance = 1.0;
            for (size_t p = 0; p < kInkColours.size(); ++p) {
                if ((combo >> p) & 1) {
                    reflectance *= SrgbToLinear(kInkColours[p][c] / 255.0);
                }
            }
            table[combo][c] = reflectance;
        }
    }
    return table;
}

std::array<double, 3> DefaultPrinterRgb(const std::array<double, 3>& srgb) {
    const double black = BlackInkLuminance();
    // The darkest the printer prints: black ink on all the cells the threshold rule fills.
    const double blackLightness = Lightness(1.0 - kMostCoverage * (1.0 - black));
    std::array<double, 3> ink{};
    for (size_t c = 0; c < 3; ++c) {
        const double t = PrintableLuminance(SrgbToLinear(srgb[c]), blackLightness);
        ink[c] = std::clamp((1.0 - t) / (1.0 - black), 0.0, 1.0);
    }
    const double cyan = ink[0], magenta = ink[1], yellow = ink[2];
    ink[2] = std::min(1.0, yellow + kCyanYellow * std::max(0.0, cyan - magenta) * (1.0 - magenta));
    ink[0] = std::min(1.0, cyan + kMagentaCyan * std::max(0.0, magenta - yellow) * (1.0 - yellow));
    std::array<double, 3> printer{};
    for (size_t c = 0; c < 3; ++c) {
        printer[c] = 1.0 - std::min(1.0, ink[c] * kValueSteps / 255.0);
    }
    return printer;
}

}  // namespace veldrina::tools
