// The colour records of the colour-management interface (COLOR: four unsigned 16-bit words) and
// their conversion to and from rows of 4-byte working pixels.
#pragma once

#include <cstdint>

#include "veldrina/veldrina.h"

namespace veldrina {

// The colour-space signature of a COLORTYPE value: COLOR_RGB "RGB ", COLOR_XYZ "XYZ ",
// COLOR_Lab "Lab ", COLOR_CMYK "CMYK"; 0 for any other value.
uint32_t ColorTypeToSpace(uint32_t type);

// A 16-bit word as a byte: floor((w + 129) / 257), that is w / 257 rounded to nearest with a
// remainder of exactly 128 rounding up (128 gives 1, 65535 gives 255). Computed without a
// division: for x = w + 129, floor(x / 257) = (x * 65281) >> 24. 65281 / 2^24 exceeds 1 / 257
// by 1 / (257 x 2^24), so the product overshoots x / 257 by x / (257 x 2^24), less than 1 / 257
// for x below 2^24; the fractional part of x / 257 is at most 256 / 257, so the floor is
// unchanged. The largest product, 65664 x 65281, stays below 2^32.
inline uint8_t WordToByte(uint16_t w) {
    constexpr uint32_t kRoundingBias = 129;
    constexpr uint32_t kReciprocal257 = 65281;  // ceil(2^24 / 257)
    constexpr int kReciprocalShift = 24;
    return static_cast<uint8_t>(((w + kRoundingBias) * kReciprocal257) >> kReciprocalShift);
}

// A byte as a 16-bit word: b in both halves (b x 257).
inline uint16_t ByteToWord(uint8_t b) {
    return static_cast<uint16_t>(b * 257u);
}

// Records to working pixels. COLOR_RGB: words 0..2 to bytes 0..2, byte 3 left as it is;
// COLOR_CMYK: words 0..3 to bytes 0..3. Result 0, or 1 for any other type (nothing written).
int32_t Colors16To8(uint32_t type, const COLOR* colors, uint32_t count, uint8_t* pixels);

// Working pixels to records. COLOR_RGB: bytes 0..2 to words 0..2, word 3 left as it is;
// COLOR_CMYK: bytes 0..3 to words 0..3. Result 0, or 1 for any other type (nothing written).
int32_t Colors8To16(const uint8_t* pixels, uint32_t count, uint32_t type, COLOR* colors);

}  // namespace veldrina
