// Colour-space signatures: ICC four-character codes held and compared as 32-bit values.
#pragma once

#include <cstdint>

#include "veldrina/transform_image.h"

namespace veldrina {

inline constexpr uint32_t kSpaceRgb = VELDRINA_SPACE_RGB;    // "RGB "
inline constexpr uint32_t kSpaceCmy = VELDRINA_SPACE_CMY;    // "CMY "
inline constexpr uint32_t kSpaceCmyk = VELDRINA_SPACE_CMYK;  // "CMYK"
inline constexpr uint32_t kSpaceXyz = VELDRINA_SPACE_XYZ;    // "XYZ "
inline constexpr uint32_t kSpaceLab = VELDRINA_SPACE_LAB;    // "Lab "

}  // namespace veldrina
