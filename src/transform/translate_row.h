// The row colour pipeline: converts one row of working pixels in place through a transform.
#pragma once

#include <cstdint>

#include "transform/color_transform.h"

namespace veldrina {

// Bits of TranslateRow's options word.
inline constexpr uint32_t kRowAlreadyMatched = 0x01;  // skip tone tables and the link chain
inline constexpr uint32_t kRowGray = 0x10;            // luminance-to-black path only

// Result: 1 when the row was converted, 0 when no stage applies or the link chain failed.
int32_t TranslateRow(ColorTransform* transform, uint32_t srcSpace, uint8_t* pixels,
                     int32_t pixelCount, uint32_t dstSpace, uint32_t options);

int32_t ApplyToneTables(const ColorTransform* transform, uint8_t* pixels, int32_t pixelCount);
int32_t RowToGray(uint8_t* pixels, int32_t pixelCount);
int32_t ApplyBlackGeneration(const ColorTransform* transform, uint8_t* pixels, int32_t pixelCount);

}  // namespace veldrina
