/*
 * Turns linear sRGB into CIELAB with its own arithmetic and leaves the difference between two such
 * colours to Little CMS.
 */
#include "colour_difference.h"

#include <lcms2.h>

#include <cmath>

namespace veldrina::tools {

Lab LabOfLinearSrgb(const std::array<double, 3>& rgb) {
    // sRGB primaries to XYZ, relative to the D65 white.
    const double x = (0.4124 * rgb[0] + 0.3576 * rgb[1] + 0.1805 * rgb[2]) / 0.9505;
    const double y = 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
    // The divisors are the sums of their rows, so {1, 1, 1} gives x = y = z = 1, which is L = 100
    // with a and b at 0, up to rounding.
    const double z = (0.0193 * rgb[0] + 0.1192 * rgb[1] + 0.9505 * rgb[2]) / 1.0890;
    // Both branches give 6/29 at the threshold, so the curve has no jump there; t = 0 gives 16/116
    // and so L = 0.
    const auto f = [](double t) {
        return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0;
    };
    return {116.0 * f(y) - 16.0, 500.0 * (f(x) - f(y)), 200.0 * (f(y) - f(z))};
}

double DeltaE2000(const Lab& x, const Lab& y) {
    const cmsCIELab p{x.l, x.a, x.b};
    const cmsCIELab q{y.l, y.a, y.b};
    return cmsCIE2000DeltaE(&p, &q, 1.0, 1.0, 1.0);
}

}  // namespace veldrina::tools
