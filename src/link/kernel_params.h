// Grid addressing parameters of a link and the choice of its interpolation functions.
//
// A channel value v (8-bit: 0..255, 16-bit: 0..65535) lies in cell v >> shift at the fraction
// v & fractionMask, in units of 2^-shift of a cell. The maximum value is the exception: it maps to
// cell lastCell (gridPoints - 2) at fraction fullFraction (2^shift), i.e. exactly onto the last
// grid point.
#pragma once

#include <cstdint>

#include "link/custom_link.h"
#include "link/interpolation_kernels.h"
#include "link/simplex_select.h"

namespace veldrina {

struct KernelParams {
    int32_t shift;         // cell index = v >> shift; also the final shift of the interpolation
    int32_t fractionMask;  // 2^shift - 1
    int32_t lastCell;      // gridPoints - 2, the cell of the maximum value
    int32_t fullFraction;  // 2^shift, the fraction of the maximum value
};

// Width in bytes of the channel values a stage splits.
inline constexpr int32_t kChannelWidth8 = 1;
inline constexpr int32_t kChannelWidth16 = 2;

// Combination codes: a link's kind as 10 + 4 (4 inputs) + 2 (4 outputs) + 1 (16-bit entries).
inline constexpr int32_t kCodeUnsupported = 1;
inline constexpr int32_t kCode3In3Out8 = 10;
inline constexpr int32_t kCode3In3Out16 = 11;
inline constexpr int32_t kCode3In4Out8 = 12;
inline constexpr int32_t kCode3In4Out16 = 13;
inline constexpr int32_t kCode4In3Out8 = 14;
inline constexpr int32_t kCode4In3Out16 = 15;
inline constexpr int32_t kCode4In4Out8 = 16;
inline constexpr int32_t kCode4In4Out16 = 17;

// Entry width of a link: entryPrecision 1 means 8-bit entries, anything else 16-bit.
inline constexpr int32_t kEntryPrecision8 = 1;
inline int32_t EntryBytes(const CustomLink* link) {
    return link->entryPrecision == kEntryPrecision8 ? 1 : 2;
}

// Returns the link's combination code, or kCodeUnsupported. A gridPoints other than 17 or 33 or a
// channelWidth other than 1 or 2 writes nothing; otherwise the four parameters are written even
// when a channel count then makes the link unsupported.
int32_t GetKernelParams(const CustomLink* link, int32_t* shift, int32_t* fractionMask,
                        int32_t* lastCell, int32_t* fullFraction, int32_t channelWidth);

// The same parameters plus the selector (from inputChannels) and the kernel (from the
// combination code). Returns 0 when the link is supported and 1 when not. Fails like
// GetKernelParams on grid size and width, writing nothing; otherwise the parameters are written
// and both functions set to null first: an unsupported input count leaves both null, an
// unsupported output count leaves the selector set and the kernel null.
int32_t GetKernelFunctions(const CustomLink* link, int32_t* shift, int32_t* fractionMask,
                           int32_t* lastCell, int32_t* fullFraction, SimplexSelector* selector,
                           InterpolationKernel* kernel, int32_t channelWidth);

// The kernel for a combination code 10..17, null for any other.
InterpolationKernel KernelForCode(int32_t code);

}  // namespace veldrina
