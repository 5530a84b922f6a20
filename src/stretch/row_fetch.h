// The row-fetch steps of the stretched conversions: one is chosen per call and run for every
// source row that a destination row takes.
#pragma once

#include <cstdint>

#include "stretch/stretch_context.h"

namespace veldrina {

// Reads the run of the source row at srcRow into rowBuffer: runLength pixels from source column
// srcLeft + readOffset, written from index writeIndex (relative to outStart) in the direction of
// outStep. Result: 1.
int32_t FetchSourceRow(StretchContext* context);

// FetchSourceRow, then the run from index convertIndex converted from "RGB " to "CMYK" by
// TranslateRow with option bits flags AND 0x11. Result: TranslateRow's.
int32_t FetchConvertSourceRow(StretchContext* context);

}  // namespace veldrina
