// The black-generation block of an image from the builder's black options.
#pragma once

#include <array>
#include <cstdint>

#include "transform_builder.h"

namespace veldrina::tools {

// Entry m: high byte the K of a neutral colour whose smallest component is m (strength % of m),
// low byte the K of a fully saturated colour of the same smallest component (saturatedStrength
// % of the neutral K). Both rounded to nearest.
std::array<uint16_t, 256> BlackTableFor(const BlackOptions& black);

// Every entry: the greatest total C + M + Y + K in 8-bit units, inkLimit % of 255, rounded.
std::array<uint16_t, 256> InkLimitTableFor(int inkLimitPercent);

// blackFlags for a printer whose black the library generates (all options) or one whose
// profile separates its own K (only the solid-black rule).
uint32_t BlackFlagsFor(const BlackOptions& black, bool libraryGeneratesBlack);

}  // namespace veldrina::tools
