// The stretched conversions to 1-bit planes, in colour (C, M, Y, K) and in black only. Both run
// one body; they differ in the planes they validate, screen and write, and in the flags they
// work with.
#pragma once

#include <cstdint>

#include "stretch/stretch_context.h"

namespace veldrina {

// The flags the gray conversion works with: bits 0x01 and 0x02 of the caller's, and the gray
// path of the row pipeline; 0x04 has no effect there.
inline uint32_t GrayStretchFlags(uint32_t flags) {
    return (flags & (kStretchMatchedOption | kStretchInvertOutput)) | kStretchGrayOption;
}

struct StretchOutcome {
    int32_t firstFetch;  // the first fetch's result, which decides the call's
    uint32_t ink;        // every row's ink bits ORed together
};

// The main loop over the visited destination rows of a set-up context. Every row takes the
// source row under its centre; a source row is fetched only when that row changes, so rows that
// no destination row takes are never read, and a row taken by several consecutive destination
// rows is read and converted once. The first fetch is of the first visited row's source row.
StretchOutcome RunStretch(StretchContext* context, RowFetch fetch, RowRenderer render);

// Chooses a call's row renderer once the context is set up (stretch/row_render.h).
using RowRendererSelector = RowRenderer (*)(const StretchContext& context, int32_t firstPlane,
                                            int32_t outputMode);

// Validates, sets up and runs a stretched conversion into the planes from firstPlane to K, with
// args.flags as the working flags, its rows written by the renderer `select` chooses (the
// exports pass SelectRowRenderer). Result: 0 on failure, else 1 plus 0x02, 0x04, 0x08, 0x10 for
// C, M, Y, K when that plane received a dot.
uint32_t StretchBitmapToPlanes(const StretchArguments& args, int32_t firstPlane,
                               RowRendererSelector select);

}  // namespace veldrina
