// The plane packers: turn a screened row (every byte of a working pixel 0x00 or non-zero) into
// one row of the printer's 1-bit-per-colorant raster, and OR the dots into the call's ink word.
//
// Formats (a channel is a dot when its byte is non-zero):
//   planar  four planes C, M, Y, K, planeSize bytes apart; pixel i goes to byte i >> 3 of its
//           plane row, bit 0x80 >> (i & 7); a plane row is ceil(width / 8) bytes.
//   packed  two pixels per byte: bits 7..4 = C, M, Y, K of pixel 2j, bits 3..0 of pixel 2j + 1;
//           a row is ceil(width / 2) bytes.
// Bit sense: the plain packers write 1 for a dot, the inverted ones the complement of every byte
// they write (unused bits of a partial last byte then read 1).
//
// Ink word, always with dots as 1: planar C in bits 24..31, M 16..23, Y 8..15, K 0..7 (each the OR
// of its plane's bytes); packed, the OR of every byte in bits 0..7.
#pragma once

#include <cstdint>

namespace veldrina {

// Writes one output row. `out` is the row's address (its place in plane 0 for the planar
// format); `planeSize` is the distance between planes (planar only); `inkWord` is ORed with the
// row's dots. A width of 0 or less writes nothing. The caller guarantees room for the row.
using PlanePacker = void (*)(const uint8_t* pixels, uint8_t* out, int32_t width, uint64_t planeSize,
                             uint32_t* inkWord);

void PackPlanes(const uint8_t* pixels, uint8_t* out, int32_t width, uint64_t planeSize,
                uint32_t* inkWord);
void PackPlanesInverted(const uint8_t* pixels, uint8_t* out, int32_t width, uint64_t planeSize,
                        uint32_t* inkWord);
void PackNibbles(const uint8_t* pixels, uint8_t* out, int32_t width, uint64_t planeSize,
                 uint32_t* inkWord);
void PackNibblesInverted(const uint8_t* pixels, uint8_t* out, int32_t width, uint64_t planeSize,
                         uint32_t* inkWord);

// Bits 1..4 of a conversion's result word (C, M, Y, K received a dot) from an ink word.
inline constexpr uint32_t kResultInkC = 0x02;
inline constexpr uint32_t kResultInkM = 0x04;
inline constexpr uint32_t kResultInkY = 0x08;
inline constexpr uint32_t kResultInkK = 0x10;

inline uint32_t PlanarInkBits(uint32_t inkWord) {
    return ((inkWord & 0xFF000000u) != 0 ? kResultInkC : 0) |
           ((inkWord & 0x00FF0000u) != 0 ? kResultInkM : 0) |
           ((inkWord & 0x0000FF00u) != 0 ? kResultInkY : 0) |
           ((inkWord & 0x000000FFu) != 0 ? kResultInkK : 0);
}

inline uint32_t PackedInkBits(uint32_t inkWord) {
    return ((inkWord & 0x88u) != 0 ? kResultInkC : 0) | ((inkWord & 0x44u) != 0 ? kResultInkM : 0) |
           ((inkWord & 0x22u) != 0 ? kResultInkY : 0) | ((inkWord & 0x11u) != 0 ? kResultInkK : 0);
}

}  // namespace veldrina
