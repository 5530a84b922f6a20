// The black-generation procedure of one black-generation block, chosen once (when a transform is
// copied, or at the start of a GenerateBlack call): which steps run, whether the output curves
// change anything, and below which total ink a pixel is certainly within the ink limit.
#pragma once

#include <cstdint>

#include "black/black_gen_params.h"
#include "black/black_pixel.h"

namespace veldrina {

struct BlackPlan;

// Converts `pixelCount` interleaved working pixels in place (nothing for a count of 0 or less).
using BlackRowConverter = void (*)(uint8_t* pixels, int32_t pixelCount, const BlackPlan& plan);

struct BlackPlan {
    black::PixelTables tables;
    BlackRowConverter convert;
    // A pixel whose C + M + Y + K is at most this is left as it is by the procedure (only for
    // procedures that pass pixels through: no generation, no removal, identity curves).
    uint32_t untouchedTotal;
};

// The plan of `params`. Reads the curves and the ink-limit table once.
BlackPlan PlanBlackGeneration(const BlackGenParams* params);

}  // namespace veldrina
