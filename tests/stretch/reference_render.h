// The stretched conversions' row renderer as it was first written, kept as the tests' reference
// for the one-pass renderers: one destination pixel at a time, the four planes compared one by
// one with the column wrap tested per pixel, one dot bit at a time into byte accumulators that
// start from the destination bytes. Not linked into the library.
#pragma once

#include <cstdint>

#include "stretch/stretch_context.h"

namespace vref {

// Same shape as veldrina::SelectRowRenderer.
veldrina::RowRenderer SelectRowRenderer(const veldrina::StretchContext& context, int32_t firstPlane,
                                        int32_t outputMode);

}  // namespace vref
