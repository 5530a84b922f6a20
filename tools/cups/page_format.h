// What the filter makes of a CUPS raster page header: the input pixels it accepts, and the
// header of the 1-bit CMYK page it writes in their place.
#pragma once

#include <cups/raster.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace veldrina::cups {

enum class InputPixels { kRgb, kGray };

struct PageFormat {
    InputPixels pixels = InputPixels::kRgb;
    uint32_t width = 0;
    uint32_t height = 0;
    size_t inputRowBytes = 0;  // bytes of one input row: 3 or 1 per pixel
    size_t planeRowBytes = 0;  // bytes of one row of one output plane, (width + 7) / 8
};

// Widest page accepted: 27 inches at 9600 dpi. Rows are held a band at a time, so the height
// needs no limit beyond the header's own 32 bits.
constexpr uint32_t kMaxPageWidth = 1u << 18;

// Checks an input header: 8-bit RGB (cupsColorSpace RGB or sRGB, chunked) or 8-bit gray (W or
// sGray), a width and height above zero, the width within kMaxPageWidth and a cupsBytesPerLine
// that matches them. On failure returns false and says why in *error.
bool ReadPageFormat(const cups_page_header2_t& header, PageFormat* format, std::string* error);

// The output header: the input's, with page size, resolution and every other field carried
// over, as 1-bit CMYK in banded order. Each output row is the four plane rows C, M, Y, K one
// after the other, exactly as the library writes the four planes of a one-row band.
cups_page_header2_t MakeOutputHeader(const cups_page_header2_t& input);

// "RGB", "CMYK", ... or the number, for messages.
std::string ColorSpaceName(unsigned space);

}  // namespace veldrina::cups
