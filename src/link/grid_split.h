// Splitting a pixel's channel values into grid cell indices and fractions inside the cells.
#pragma once

#include <cstdint>

#include "common/byte_order.h"

namespace veldrina {

// The splitter family. Reads the channels the splitter handles from `pixel` (a working pixel, one
// byte per channel, or an IntermediatePixel, 16 bits little-endian per channel; any alignment) and
// writes one cell index and one fraction per channel: the maximum value (255 or 65535) gives
// lastCell and fullFraction, any other value v gives v >> shift and v & fractionMask.
using PixelSplitter = void (*)(const uint8_t* pixel, int32_t* indices, int32_t* fractions,
                               int32_t shift, int32_t fractionMask, int32_t lastCell,
                               int32_t fullFraction);

void SplitPixel8(const uint8_t* pixel, int32_t* indices, int32_t* fractions, int32_t shift,
                 int32_t fractionMask, int32_t lastCell, int32_t fullFraction);
void SplitPixel16x3(const uint8_t* pixel, int32_t* indices, int32_t* fractions, int32_t shift,
                    int32_t fractionMask, int32_t lastCell, int32_t fullFraction);
void SplitPixel16x4(const uint8_t* pixel, int32_t* indices, int32_t* fractions, int32_t shift,
                    int32_t fractionMask, int32_t lastCell, int32_t fullFraction);

// Channel c of a pixel whose channels are ChannelBytes wide.
template <int ChannelBytes>
inline int32_t ChannelValue(const uint8_t* pixel, int c) {
    static_assert(ChannelBytes == 1 || ChannelBytes == 2);
    if constexpr (ChannelBytes == 1) {
        return pixel[c];
    } else {
        return LoadU16(pixel + 2 * c);
    }
}

// The one split arithmetic, for the first Channels channels of a pixel.
template <int Channels, int ChannelBytes>
inline void SplitChannels(const uint8_t* pixel, int32_t* indices, int32_t* fractions, int32_t shift,
                          int32_t fractionMask, int32_t lastCell, int32_t fullFraction) {
    constexpr int32_t kMaxValue = ChannelBytes == 1 ? 0xFF : 0xFFFF;
    for (int c = 0; c < Channels; ++c) {
        const int32_t v = ChannelValue<ChannelBytes>(pixel, c);
        if (v == kMaxValue) {
            indices[c] = lastCell;
            fractions[c] = fullFraction;
        } else {
            indices[c] = v >> shift;
            fractions[c] = v & fractionMask;
        }
    }
}

}  // namespace veldrina
