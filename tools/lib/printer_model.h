// The built-in printer: four process inks on white paper, and the model that drives it from an
// sRGB working space.
//
// One simulated printer serves both the transform builder (which samples DefaultPrinterRgb into
// the last link of the built-in chain) and the preview of `veldrina render` (which composites the
// raster's dots with InkCombinations). A dot covers exactly its pixel: there is no dot gain, and
// a patch whose ink value is v prints on v / 256 of the cells of a threshold matrix.
#pragma once

#include <array>
#include <cstdint>

namespace veldrina::tools {

// The sRGB colour of each ink printed alone on white paper: C, M, Y, K.
inline constexpr std::array<std::array<uint8_t, 3>, 4> kInkColours = {{
    {0, 160, 227},  // cyan
    {229, 0, 126},  // magenta
    {255, 237, 0},  // yellow
    {35, 31, 32},   // black
}};

// The sRGB transfer function and its inverse on 0..1 (linear values are clamped to 0..1).
double SrgbToLinear(double encoded);
double LinearToSrgb(double linear);

// Linear reflectance, per sRGB primary, of paper under each combination of the four inks (bit p
// = ink p): each ink passes its own share of each primary, and overprinted inks multiply.
std::array<std::array<double, 3>, 16> InkCombinations();

// sRGB-encoded values 0..1 in, printer RGB 0..1 out (1 is no ink, 0 full ink).
//
// The library inverts printer RGB into C, M, Y and, with the builder's default black options
// (K for neutrals 100 % of the gray component, for saturated colours 0 %, under-colour removal),
// takes K = min (1 - max) / (1 - min) of them and that K off each of C, M and Y, so a neutral
// with equal C, M and Y prints as black ink alone. The model therefore lays each channel's ink
// in linear light: a channel whose linear value is t asks for the coverage that leaves t of the
// light when the ink is black, (1 - t) / (1 - black reflectance), so a neutral prints at its own
// luminance. Shadows darker than the printer's black (black ink on the 255 of 256 cells that
// the fullest value fills) roll off smoothly onto it (in L*; above L* 26 the tone is kept). Cyan
// and magenta get a little yellow and cyan respectively, fading out as the other inks come in, to
// bring the process inks' hues toward the sRGB ones. White stays paper white and black stays full
// ink.
std::array<double, 3> DefaultPrinterRgb(const std::array<double, 3>& srgb);

}  // namespace veldrina::tools
