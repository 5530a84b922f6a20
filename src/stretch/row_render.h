// Screening and writing one destination row of a stretched conversion: every pixel of the clipped
// run takes the row-buffer pixel under its centre and is compared plane by plane with the tiled
// threshold matrices, eight pixels a step through the shared one-pass loop (screen/binary_run.h);
// each destination byte is written once. The destination bits before the run's first pixel and
// after its last one keep their values in every mode.
#pragma once

#include <cstdint>

#include "stretch/stretch_context.h"

namespace veldrina {

// The renderer for the planes from firstPlane to K (0: all four, 3: K alone), an output mode
// (kMode... of stretch_setup.h) and the context's column step (equal widths read the row buffer
// as it lies); chosen once per call, after the stretch is set up.
RowRenderer SelectRowRenderer(const StretchContext& context, int32_t firstPlane,
                              int32_t outputMode);

}  // namespace veldrina
