// The scaling conversion's row writer as it was first written, kept as the tests' reference for
// the one-pass writer: one output pixel and one channel at a time, each blend in signed 32-bit
// arithmetic, the column wrap tested per pixel, one dot bit at a time into byte accumulators.
// Not linked into the library.
#pragma once

#include <cstdint>

#include "screen/scaling_context.h"
#include "screen/scaling_rows.h"

namespace vref {

// Same shape as veldrina::ScaleRow.
void ScaleRow(const veldrina::ScaleContext* context, int32_t fy);

// TranslateRGBBitmapToBinaryWithScaling from its set-up on, for arguments it would convert
// (valid, layout 2, at most 4800 pixels wide, no flag 0x04), with the row writer given.
uint32_t ScaleBitmap(veldrina::ScaleRowWriter writer, ColorTransform* transform,
                     const uint8_t* bits, int32_t width, int32_t height, int32_t stride,
                     uint8_t* out, const ThresholdMatrixSet* matrixSet, uint32_t flags,
                     uint32_t dstWidth, uint32_t dstHeight);

}  // namespace vref
