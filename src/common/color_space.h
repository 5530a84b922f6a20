// Colour-space signatures: ICC four-character codes held and compared as 32-bit values.
#pragma once

#include <cstdint>

namespace veldrina {

inline constexpr uint32_t kSpaceRgb = 0x52474220u;   // "RGB "
inline constexpr uint32_t kSpaceCmy = 0x434D5920u;   // "CMY "
inline constexpr uint32_t kSpaceCmyk = 0x434D594Bu;  // "CMYK"
inline constexpr uint32_t kSpaceXyz = 0x58595A20u;   // "XYZ "
inline constexpr uint32_t kSpaceLab = 0x4C616220u;   // "Lab "

}  // namespace veldrina
