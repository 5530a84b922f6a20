// The colours a printer profile gives its dots, for the simulated print.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace veldrina::tools {

// Linear reflectance per sRGB primary of each combination of the four inks (bit p = ink p, C M
// Y K), as InkCombinations gives it for the built-in inks.
using InkTable = std::array<std::array<double, 3>, 16>;

// The table of a printer profile: each combination of solid inks through the profile's AToB
// table (relative colorimetric, to the profile's own paper white) and into linear sRGB, by
// Little CMS. For a CMYK profile the inks are its channels; for an RGB or CMY printer, whose
// black the library generates from C, M and Y, black ink stands for all three at full. Returns
// false with the reason for a profile without an AToB table (a device link) or one that is no
// printer profile.
bool InkTableOfProfile(const std::vector<uint8_t>& profile, InkTable* table, std::string* error);

}  // namespace veldrina::tools
