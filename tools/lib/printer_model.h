// The built-in printer model: what a plain four-ink printer needs from an sRGB working space,
// expressed as printer RGB (1 is no ink, 0 full ink), which the library inverts into C, M, Y
// and separates into four inks with its black generation.
#pragma once

#include <array>

namespace veldrina::tools {

// sRGB-encoded values 0..1 in, printer RGB 0..1 out.
//
// Each channel's ink is the complement of its sRGB value, compensated for dot gain (a printed
// dot grows, so mid-tones are laid down lighter: ink^1.2) and gray balanced (magenta and yellow
// carry less ink than cyan in the mid-tones: 40 % where cyan has 50 %, and as much as cyan at
// paper white and at full ink). White stays paper white and black stays full ink.
std::array<double, 3> DefaultPrinterRgb(const std::array<double, 3>& srgb);

}  // namespace veldrina::tools
