// Converts a page band by band: rows of 8-bit RGB or gray in, the four 1-bit planes C, M, Y, K
// of the same rows out, screened as if the whole page were one call of the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "page_format.h"
#include "veldrina/veldrina.h"

namespace veldrina::cups {

class BandConverter {
  public:
    // Colour pages go through TranslateRGBBitmapToBinary; black-only pages through
    // TranslateStretchRGBBitmapToGrayBinary at their own size. `transform` and `matrices` must
    // outlive the converter, and no other call may use the transform meanwhile.
    BandConverter(ColorTransform* transform, const ThresholdMatrixSet& matrices, bool blackOnly,
                  const PageFormat& format, uint32_t maxRows);

    // Converts `rows` input rows (at most maxRows) that are the page's rows firstRow onward.
    // Returns the library's result word: 0 when it failed, else 1 plus the ink bits.
    uint32_t Convert(const uint8_t* input, uint32_t rows, uint64_t firstRow);

    // Row `row` of plane `plane` (0 C .. 3 K) of the last band, format.planeRowBytes long.
    const uint8_t* PlaneRow(int plane, uint32_t row) const {
        return planes_.data() + size_t(plane) * planeSize_ + size_t{row} * format_.planeRowBytes;
    }

  private:
    uint32_t ConvertColour(const uint8_t* input, uint32_t rows, const ThresholdMatrixSet& set);
    uint32_t ConvertBlack(const uint8_t* input, uint32_t rows, const ThresholdMatrixSet& set);

    ColorTransform* transform_;
    const ThresholdMatrixSet& matrices_;
    bool blackOnly_;
    PageFormat format_;
    size_t planeSize_ = 0;         // bytes of one plane of the current band
    std::vector<uint8_t> planes_;  // four planes of up to maxRows rows
    std::vector<uint8_t> pixels_;  // gray rows widened to RGB, or the black-only bitmap
};

// Rows per band for a page of this width: about a quarter of a million pixels, at least one.
uint32_t BandRows(uint32_t width);

}  // namespace veldrina::cups
