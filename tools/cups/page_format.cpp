/*
 * Decides from a raster page's header whether the page can be converted, and works out the row
 * sizes on both sides. ReadPageFormat tests the header step by step, stops at the first mismatch
 * and explains it in the error string. MakeOutputHeader derives the header of the 1-bit CMYK page
 * from the same input header; it checks nothing itself, so it relies on ReadPageFormat having
 * accepted that header first.
 */
#include "page_format.h"

namespace veldrina::cups {

namespace {

constexpr unsigned kBitsPerInputColor = 8;
constexpr unsigned kOutputColors = 4;  // C, M, Y, K

std::string Describe(const cups_page_header2_t& h) {
    return std::to_string(h.cupsWidth) + " x " + std::to_string(h.cupsHeight) + " pixels, " +
           std::to_string(h.cupsBitsPerColor) + " bits per colour, " +
           ColorSpaceName(h.cupsColorSpace);
}

}  // namespace

// Serves the error messages, so it also names spaces that ReadPageFormat refuses; a value without
// a case is shown as its number.
std::string ColorSpaceName(unsigned space) {
    switch (space) {
        case CUPS_CSPACE_W:
            return "W (gray)";
        case CUPS_CSPACE_RGB:
            return "RGB";
        case CUPS_CSPACE_RGBA:
            return "RGBA";
        case CUPS_CSPACE_K:
            return "K";
        case CUPS_CSPACE_CMY:
            return "CMY";
        case CUPS_CSPACE_YMC:
            return "YMC";
        case CUPS_CSPACE_CMYK:
            return "CMYK";
        case CUPS_CSPACE_YMCK:
            return "YMCK";
        case CUPS_CSPACE_KCMY:
            return "KCMY";
        case CUPS_CSPACE_RGBW:
            return "RGBW";
        case CUPS_CSPACE_SW:
            return "sGray";
        case CUPS_CSPACE_SRGB:
            return "sRGB";
        case CUPS_CSPACE_ADOBERGB:
            return "AdobeRGB";
        case CUPS_CSPACE_CIEXYZ:
            return "CIE XYZ";
        case CUPS_CSPACE_CIELab:
            return "CIE Lab";
        default:
            return "colour space " + std::to_string(space);
    }
}

bool ReadPageFormat(const cups_page_header2_t& header, PageFormat* format, std::string* error) {
    // Filled locally and copied out at the end, so a refused header leaves the caller's format
    // untouched.
    PageFormat f;
    unsigned channels = 0;
    switch (header.cupsColorSpace) {
        case CUPS_CSPACE_RGB:
        case CUPS_CSPACE_SRGB:
            f.pixels = InputPixels::kRgb;
            channels = 3;
            break;
        case CUPS_CSPACE_W:
        case CUPS_CSPACE_SW:
            f.pixels = InputPixels::kGray;
            channels = 1;
            break;
        default:
            *error = "pages in " + ColorSpaceName(header.cupsColorSpace) +
                     " are not supported; this printer takes 8-bit RGB or 8-bit gray raster (" +
                     Describe(header) + ")";
            return false;
    }
    // Both depths must fit: 8 and 24 for RGB, 8 and 8 for gray. RGB padded to 32 bits per pixel
    // fails here, because later code steps three bytes per pixel.
    if (header.cupsBitsPerColor != kBitsPerInputColor ||
        header.cupsBitsPerPixel != kBitsPerInputColor * channels) {
        *error = "pages of " + std::to_string(header.cupsBitsPerColor) + " bits per colour and " +
                 std::to_string(header.cupsBitsPerPixel) +
                 " bits per pixel are not supported; this printer takes 8 bits per colour (" +
                 Describe(header) + ")";
        return false;
    }
    // With a single channel there is nothing to interleave, so the colour order is not tested for
    // gray.
    if (channels > 1 && header.cupsColorOrder != CUPS_ORDER_CHUNKED) {
        *error = "RGB pages must be chunked (cupsColorOrder 0), not order " +
                 std::to_string(header.cupsColorOrder);
        return false;
    }
    if (header.cupsWidth == 0 || header.cupsHeight == 0) {
        *error = "the page has no pixels (" + Describe(header) + ")";
        return false;
    }
    if (header.cupsWidth > kMaxPageWidth) {
        *error = "the page is " + std::to_string(header.cupsWidth) + " pixels wide; at most " +
                 std::to_string(kMaxPageWidth) + " are accepted";
        return false;
    }
    // 64 bits: the product of a 32-bit width and the channel count must not wrap.
    const uint64_t rowBytes = uint64_t{header.cupsWidth} * channels;
    // The match is exact, so rows with padding are refused: BandConverter finds each row at a
    // multiple of width times channels. An RGB page 2550 pixels wide needs 7650 bytes.
    if (header.cupsBytesPerLine != rowBytes) {
        *error = "cupsBytesPerLine is " + std::to_string(header.cupsBytesPerLine) + " but " +
                 Describe(header) + " needs " + std::to_string(rowBytes);
        return false;
    }
    f.width = header.cupsWidth;
    f.height = header.cupsHeight;
    f.inputRowBytes = static_cast<size_t>(rowBytes);
    // Eight pixels share a byte and a partial last byte counts in full: 2550 pixels take 2557 / 8
    // = 319 bytes.
    f.planeRowBytes = (size_t{header.cupsWidth} + 7) / 8;
    *format = f;
    return true;
}

cups_page_header2_t MakeOutputHeader(const cups_page_header2_t& input) {
    // Starting from a copy carries over the fields not set below, such as page size and
    // resolution.
    cups_page_header2_t out = input;
    out.cupsColorSpace = CUPS_CSPACE_CMYK;
    out.cupsColorOrder = CUPS_ORDER_BANDED;
    out.cupsBitsPerColor = 1;
    out.cupsBitsPerPixel = 1;  // banded: one colour per pixel in each band
    out.cupsNumColors = kOutputColors;
    // A line covers the row in all four planes. Rounding comes before the multiplication because
    // each plane's row ends on a whole byte: 2550 pixels give 319 * 4 = 1276, where rounding down
    // 2550 * 4 / 8 would give 1275.
    out.cupsBytesPerLine = static_cast<unsigned>(((input.cupsWidth + 7u) / 8u) * kOutputColors);
    return out;
}

}  // namespace veldrina::cups
