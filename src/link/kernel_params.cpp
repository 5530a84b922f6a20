/*
 * Turns a link's grid size, channel counts and entry precision into split parameters, a simplex
 * selector and an interpolation kernel. LookUpParams settles the grid and channel width,
 * GetKernelParams adds the combination code, and GetKernelFunctions maps that code to a kernel
 * through KernelForCode. Unsupported links are reported by return value.
 */
#include "link/kernel_params.h"

namespace veldrina {
namespace {

constexpr int32_t kGrid17 = 17;
constexpr int32_t kGrid33 = 33;
constexpr int32_t kFourChannels = 4;
constexpr int32_t kThreeChannels = 3;

// The additions 4, 2 and 1 are separate bits, so each combination gets its own code from 10 to 17.
constexpr int32_t kCodeBase = 10;
constexpr int32_t kCodeFourInputs = 4;
constexpr int32_t kCodeFourOutputs = 2;
constexpr int32_t kCode16BitEntries = 1;

// A cell is 2^shift channel values wide: 8-bit values make 16 cells of 16 values (17 points) or
// 32 cells of 8 (33 points); 16-bit values 16 cells of 4096 or 32 cells of 2048.
constexpr KernelParams MakeParams(int32_t gridPoints, int32_t shift) {
    // For 17 points and 8-bit values this gives shift 4, mask 15, last cell 15 and full fraction
    // 16. Value 255 thus lands on node 15 + 1 = 16, the last one, where a plain shift and mask
    // would stop at fraction 15.
    return KernelParams{shift, (int32_t{1} << shift) - 1, gridPoints - 2, int32_t{1} << shift};
}

bool LookUpParams(int32_t gridPoints, int32_t channelWidth, KernelParams* params) {
    if (channelWidth != kChannelWidth8 && channelWidth != kChannelWidth16) {
        return false;
    }
    const bool wide = channelWidth == kChannelWidth16;
    if (gridPoints == kGrid17) {
        *params = MakeParams(kGrid17, wide ? 12 : 4);
        return true;
    }
    if (gridPoints == kGrid33) {
        *params = MakeParams(kGrid33, wide ? 11 : 3);
        return true;
    }
    return false;
}

bool IsChannelCount(int32_t n) {
    return n == kThreeChannels || n == kFourChannels;
}

}  // namespace

int32_t GetKernelParams(const CustomLink* link, int32_t* shift, int32_t* fractionMask,
                        int32_t* lastCell, int32_t* fullFraction, int32_t channelWidth) {
    KernelParams params;
    if (!LookUpParams(link->gridPoints, channelWidth, &params)) {
        return kCodeUnsupported;
    }
    *shift = params.shift;
    *fractionMask = params.fractionMask;
    *lastCell = params.lastCell;
    *fullFraction = params.fullFraction;
    // Checked after the parameters are stored, so a bad channel count still leaves them written.
    if (!IsChannelCount(link->inputChannels) || !IsChannelCount(link->outputChannels)) {
        return kCodeUnsupported;
    }
    // Four inputs, three outputs and 16-bit entries give 10 + 4 + 0 + 1 = 15.
    return kCodeBase + (link->inputChannels == kFourChannels ? kCodeFourInputs : 0) +
           (link->outputChannels == kFourChannels ? kCodeFourOutputs : 0) +
           (link->entryPrecision == kEntryPrecision8 ? 0 : kCode16BitEntries);
}

InterpolationKernel KernelForCode(int32_t code) {
    switch (code) {
        case kCode3In3Out8:
            return Interpolate3In3Out8;
        case kCode3In3Out16:
            return Interpolate3In3Out16;
        case kCode3In4Out8:
            return Interpolate3In4Out8;
        case kCode3In4Out16:
            return Interpolate3In4Out16;
        case kCode4In3Out8:
            return Interpolate4In3Out8;
        case kCode4In3Out16:
            return Interpolate4In3Out16;
        case kCode4In4Out8:
            return Interpolate4In4Out8;
        case kCode4In4Out16:
            return Interpolate4In4Out16;
        default:
            return nullptr;
    }
}

int32_t GetKernelFunctions(const CustomLink* link, int32_t* shift, int32_t* fractionMask,
                           int32_t* lastCell, int32_t* fullFraction, SimplexSelector* selector,
                           InterpolationKernel* kernel, int32_t channelWidth) {
    KernelParams params;
    // Looked up here first because GetKernelParams returns the same code for a bad grid and a bad
    // channel count, and only the bad grid must leave the selector and kernel unwritten.
    if (!LookUpParams(link->gridPoints, channelWidth, &params)) {
        return 1;
    }
    const int32_t code =
        GetKernelParams(link, shift, fractionMask, lastCell, fullFraction, channelWidth);
    *selector = nullptr;
    *kernel = nullptr;
    if (link->inputChannels == kThreeChannels) {
        *selector = SelectSimplex3D;
    } else if (link->inputChannels == kFourChannels) {
        *selector = SelectSimplex4D;
    } else {
        return 1;
    }
    *kernel = KernelForCode(code);
    // An unsupported output count arrives here as code 1, for which KernelForCode returns null.
    return *kernel == nullptr ? 1 : 0;
}

}  // namespace veldrina
