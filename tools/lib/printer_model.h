// The built-in printer: four process inks on white paper, and the model that separates sRGB
// colours into those inks.
//
// One simulated printer serves both the transform builder (which samples DefaultPrinter into
// the last link of the built-in chain) and the preview of `veldrina render` (which composites the
// raster's dots with InkCombinations). A dot covers exactly its pixel: there is no dot gain, and
// a patch whose ink value is v prints on v / 256 of the cells of a threshold matrix. The four
// screens are unrelated, so on average the dots of the inks overlap as independent events
// (SimulatedPrint).
#pragma once

#include <array>
#include <cstdint>
#include <memory>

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

// Ink values C, M, Y, K on 0..1 (1 is the 8-bit value 255); the coverage of a value v is
// v * 255 / 256, as the threshold rule prints it.
using InkValues = std::array<double, 4>;

// The linear sRGB reflectance of a flat patch of the four inks: each combination of the inks
// weighted by the share of the cells it lands on when the four screens are independent.
std::array<double, 3> SimulatedPrint(const InkValues& inks);

// CIE L* of a linear sRGB reflectance (its Rec. 709 luminance).
double LightnessOfLinear(const std::array<double, 3>& linear);

// The separation of the built-in printer: sRGB-encoded values 0..1 in, ink values out, with the
// total of the four inks at most inkLimit (1..4, 3 is 300 %), fixed when it is made.
//
// Each sRGB channel is a tone to be printed: its linear value, with shadows rolled smoothly onto
// the darkest tone the printer makes (in L*, above L* 26 the tone is kept), is looked up on the
// neutral ladder, a path from paper to the rich black: black ink rising first, then easing into
// full as C, M and Y come in under it (they cover the paper between the last black dots, each of
// which is a large step in the shadows). The channels' smallest ladder position is the colour's
// gray component; black takes a share of it that grows from what the gray share of a light
// colour asks (the gray over the lightness left) to the whole gray as the darkest channel nears
// black ink alone, so black starts gradually and no ink fills up while black is still 0. The
// light each channel is to keep beyond what the ladder at the gray leaves it is taken by that
// channel's complementary ink, over the ladder's own C, M and Y, corrected in a few rounds for
// the light the inks take from each other's channels. Cyan and magenta get a little yellow and
// cyan respectively, fading out as the other inks come in, to bring the process inks' hues
// toward the sRGB ones; inks beyond the limit give up C, M and Y in proportion; a colour whose
// inks would print darker than the rich black is pulled back toward the ladder's inks. White
// stays paper white; black (0, 0, 0) is the rich black.
class DefaultPrinter {
  public:
    explicit DefaultPrinter(double inkLimit);
    ~DefaultPrinter();
    DefaultPrinter(const DefaultPrinter&) = delete;
    DefaultPrinter& operator=(const DefaultPrinter&) = delete;

    InkValues Inks(const std::array<double, 3>& srgb) const;

  private:
    class NeutralLadder;
    double inkLimit_;
    std::unique_ptr<NeutralLadder> ladder_;
};

// The end of the neutral ladder for an ink limit: the darkest neutral (CIELAB chroma at most 2)
// of full black ink over C, M and Y within the limit.
InkValues RichBlack(double inkLimit);

}  // namespace veldrina::tools
