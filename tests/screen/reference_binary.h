// The straightforward screening and packing loops, kept as the tests' reference for the library's
// row binarizers: one pixel and one plane at a time, the column wrap tested per pixel, one dot
// bit at a time into the output bytes. Not linked into the library.
#pragma once

#include <cstdint>

#include "screen/screening.h"

namespace vref {

// Screens a row in place (every byte 0xFF or 0x00) and advances the cursor to the next matrix
// row, as the library's row screeners are defined to.
void ScreenRow(uint8_t* pixels, int32_t pixelCount, const ThresholdMatrixSet* matrixSet,
               veldrina::ScreenCursor* cursor, veldrina::ScreenRule rule);

// Packs a screened row: planar (four planes planeSize apart) or packed (two pixels a byte), dots
// as 1 or, inverted, every written byte complemented; ORs the dots into inkWord.
void PackRow(const uint8_t* pixels, uint8_t* out, int32_t width, uint64_t planeSize,
             uint32_t* inkWord, bool planar, bool inverted);

}  // namespace vref
