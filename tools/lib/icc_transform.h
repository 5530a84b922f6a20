// Colour conversions between ICC profiles through Little CMS 2, evaluated in full for every
// colour (no optimised device link, no one-colour cache), 16 bits in and out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "link_grid.h"

namespace veldrina::tools {

// The ink space a printer profile prints in, as this system names it: kSpaceRgb, kSpaceCmy or
// kSpaceCmyk for an output (printer) profile of that space, kSpaceCmyk or kSpaceCmy for a device
// link from RGB to that space. 0, with the reason in *error, for anything else: bytes that are
// no profile, a display, input or colour-space profile, or a link or printer of another space.
uint32_t PrinterSpace(const std::vector<uint8_t>& profile, std::string* error);

class IccTransform {
  public:
    // source: an RGB profile (empty: built-in sRGB); destination: an RGB, CMY or CMYK profile
    // (empty: built-in sRGB), or a device link from RGB, which then converts alone (its own
    // input stands for the source). Returns null with a reason in *error.
    static std::unique_ptr<IccTransform> Create(const std::vector<uint8_t>& source,
                                                const std::vector<uint8_t>& destination,
                                                uint32_t intent, std::string* error);
    ~IccTransform();
    IccTransform(const IccTransform&) = delete;
    IccTransform& operator=(const IccTransform&) = delete;

    int OutputChannels() const { return outputChannels_; }
    uint32_t OutputSpace() const { return outputSpace_; }

    // RGB as 16-bit values in, the destination's channels as 16-bit values out (channel 3 is 0
    // for 3-channel spaces). Ink spaces count 0 as no ink.
    Pixel Convert16(const Pixel& rgb) const;
    void Convert16(const uint16_t* rgb, uint16_t* out, size_t count) const;

  private:
    IccTransform() = default;
    struct State;
    std::unique_ptr<State> state_;
    int outputChannels_ = 0;
    uint32_t outputSpace_ = 0;
};

// 16-bit value to 8 bits, rounded to nearest as Little CMS rounds it.
inline uint8_t To8(uint16_t v) {
    return static_cast<uint8_t>((uint32_t{v} * 65281u + 8388608u) >> 24);
}

}  // namespace veldrina::tools
