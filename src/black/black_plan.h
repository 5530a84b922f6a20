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
    black::PixelTables tables;  // blackSteps is set from the plan by TablesOf
    uint32_t blackSteps[256];   // BlackStep of every smallest component (black_pixel.h)
    BlackRowConverter convert;
    // A pixel whose C + M + Y + K is at most this is left as it is by the procedure (only for
    // procedures that pass pixels through: no generation, no removal, identity curves).
    uint32_t untouchedTotal;
};

// The plan of `params`. Reads the curves, the black table and the ink-limit table once.
BlackPlan PlanBlackGeneration(const BlackGenParams* params);

// The plan's tables with its own black steps: a plan is copied by value, so it holds no pointer
// into itself.
inline black::PixelTables TablesOf(const BlackPlan& plan) {
    black::PixelTables t = plan.tables;
    t.blackSteps = plan.blackSteps;
    return t;
}

}  // namespace veldrina
