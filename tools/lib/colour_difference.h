// CIELAB and the CIEDE2000 colour difference, for measuring prints and transforms.
#pragma once

#include <array>

namespace veldrina::tools {

struct Lab {
    double l = 0, a = 0, b = 0;
};

// CIELAB, D65 white, of a linear sRGB value.
Lab LabOfLinearSrgb(const std::array<double, 3>& linear);

// CIEDE2000 with the parametric factors 1 (Little CMS computes it).
double DeltaE2000(const Lab& x, const Lab& y);

}  // namespace veldrina::tools
