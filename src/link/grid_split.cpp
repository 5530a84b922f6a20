/*
 * Instantiates SplitChannels for the three pixel layouts as plain functions that fit the
 * PixelSplitter pointer type.
 */
#include "link/grid_split.h"

namespace veldrina {

// Four bytes are read even for a three-channel pixel, so both output arrays need four slots. With
// shift 4 and mask 15, value 200 gives cell 12, fraction 8.
void SplitPixel8(const uint8_t* pixel, int32_t* indices, int32_t* fractions, int32_t shift,
                 int32_t fractionMask, int32_t lastCell, int32_t fullFraction) {
    SplitChannels<4, 1>(pixel, indices, fractions, shift, fractionMask, lastCell, fullFraction);
}

void SplitPixel16x3(const uint8_t* pixel, int32_t* indices, int32_t* fractions, int32_t shift,
                    int32_t fractionMask, int32_t lastCell, int32_t fullFraction) {
    SplitChannels<3, 2>(pixel, indices, fractions, shift, fractionMask, lastCell, fullFraction);
}

void SplitPixel16x4(const uint8_t* pixel, int32_t* indices, int32_t* fractions, int32_t shift,
                    int32_t fractionMask, int32_t lastCell, int32_t fullFraction) {
    SplitChannels<4, 2>(pixel, indices, fractions, shift, fractionMask, lastCell, fullFraction);
}

}  // namespace veldrina
