#include "printer_model.h"

#include <algorithm>
#include <cmath>

namespace veldrina::tools {
namespace {

constexpr double kDotGainExponent = 1.2;
// Ink taken off magenta and yellow, scaled by 4 t (1 - t): 0.4 t (1 - t) is 0.1 at t = 0.5.
constexpr double kGrayBalance = 0.4;

double Ink(double value) {
    return std::pow(1.0 - std::clamp(value, 0.0, 1.0), kDotGainExponent);
}

}  // namespace

std::array<double, 3> DefaultPrinterRgb(const std::array<double, 3>& srgb) {
    const double cyan = Ink(srgb[0]);
    const auto balanced = [](double t) { return t - kGrayBalance * t * (1.0 - t); };
    const double magenta = balanced(Ink(srgb[1]));
    const double yellow = balanced(Ink(srgb[2]));
    return {1.0 - cyan, 1.0 - magenta, 1.0 - yellow};
}

}  // namespace veldrina::tools
