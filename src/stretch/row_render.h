// Screening and writing one destination row of a stretched conversion: every pixel of the clipped
// run takes the row-buffer pixel under its centre, is compared plane by plane with the tiled
// threshold matrices and set, one bit at a time, into byte accumulators that are stored once per
// destination byte. The destination bits before the run's first pixel and after its last one
// keep their values in every mode.
#pragma once

#include <cstdint>

#include "stretch/stretch_context.h"

namespace veldrina {

// The renderer for the planes from firstPlane to K (0: all four, 3: K alone) and an output mode
// (kMode... of stretch_setup.h); chosen once per call.
RowRenderer SelectRowRenderer(int32_t firstPlane, int32_t outputMode);

}  // namespace veldrina
