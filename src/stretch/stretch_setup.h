// Setting up a stretched conversion: argument validation in its fixed order, normalisation and
// mirroring of the rectangles, the fixed-point stretch, the columns read per row and the row
// addressing of source and destination.
#pragma once

#include <cstdint>

#include "stretch/stretch_context.h"

namespace veldrina {

inline constexpr int32_t kFirstColorPlane = 0;  // C, M, Y, K
inline constexpr int32_t kBlackPlane = 3;       // K alone

// Output modes: how a dot is decided and what is written.
inline constexpr int32_t kModeDirect = 0;              // dot where v > T; the bits
inline constexpr int32_t kModeInverted = 1;            // dot where v > 255 - T; the bits
inline constexpr int32_t kModeDirectComplement = 2;    // v > T; the complement of the bits
inline constexpr int32_t kModeInvertedComplement = 3;  // v > 255 - T; the complement

// The mode from the matrix set's polarity and flag 0x02. A polarity other than 0 or 1 screens as
// 0 and never complements, whatever the flag says.
int32_t StretchOutputMode(uint32_t polarity, uint32_t flags);

// Validates everything but the transform, in order (null arguments and the planes from
// firstPlane on; the matrix planes from firstPlane on; bitmap and surface sizes; the source,
// destination and clip rectangles) and fills the geometry of `context`. False: the call fails
// with nothing written. The planes and matrices before firstPlane are neither checked nor used.
bool SetUpStretchGeometry(const StretchArguments& args, int32_t firstPlane,
                          StretchContext* context);

// Addresses the source rows once the row stride is known: bottom-up for a positive biHeight,
// top-down otherwise, with the vertical mirror. False when the stride does not fit 32 bits.
bool SetUpSourceRows(const StretchArguments& args, int64_t rowStride, StretchContext* context);

}  // namespace veldrina
