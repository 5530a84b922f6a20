// The per-call plan of a stage: what a link is, checked once before any pixel is written.
#pragma once

#include <cstdint>

#include "link/custom_link.h"
#include "link/interpolation_kernels.h"
#include "link/kernel_params.h"

namespace veldrina {

// A set of combination codes, bit `code` for each code in the set.
constexpr uint32_t CodeBit(int32_t code) {
    return 1u << code;
}

struct LinkPlan {
    KernelParams params;  // for the channel width the stage splits
    int32_t code;         // combination code, one of the stage's accepted codes
    int32_t gridPoints;
    InterpolationKernel kernel;  // the kernel of `code`
    const uint8_t* lut;
    const int32_t* vertexOffsets;
    uint8_t* cacheBlock;  // engine B's result cache; null under engine A
};

// The one check every stage of both engines makes, once per call. The link is accepted when
//   - its combination code for `channelBytes`-wide values is one of `acceptedCodes`;
//   - its grid table holds gridPoints^inputChannels nodes of 4 entries (lutSize) and every
//     vertex offset the kernels use stays inside that table from every cell of the grid;
//   - cacheBlockBytes is 0 (engine A, no cache) or its cache block is at least that large.
// On success the plan is filled and true returned; otherwise nothing is written.
bool PlanLink(const CustomLink* link, int32_t channelBytes, uint32_t acceptedCodes,
              uint32_t cacheBlockBytes, LinkPlan* plan);

}  // namespace veldrina
