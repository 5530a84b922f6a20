// The scaling conversion's row writer as it was first written, kept as the tests' reference for
// the one-pass writer: one output pixel and one channel at a time, each blend in signed 32-bit
// arithmetic, the column wrap tested per pixel, one dot bit at a time into byte accumulators.
// Not linked into the library.
#pragma once

#include <cstdint>

#include "screen/scaling_context.h"

namespace vref {

// Same shape as veldrina::ScaleRow.
void ScaleRow(const veldrina::ScaleContext* context, int32_t fy);

}  // namespace vref
