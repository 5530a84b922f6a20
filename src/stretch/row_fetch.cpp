/*
 * Fills the row buffer with one source row's run through the chosen reader; the converting step
 * then translates that same run in place.
 */
#include "stretch/row_fetch.h"

#include "common/color_space.h"
#include "transform/translate_row.h"

namespace veldrina {

int32_t FetchSourceRow(StretchContext* context) {
    uint8_t* out =
        context->rowBuffer + context->outStart + 4 * static_cast<int64_t>(context->writeIndex);
    const uint32_t start = static_cast<uint32_t>(context->srcLeft + context->readOffset);
    context->reader(context->srcRow, out, static_cast<uint32_t>(context->runLength), start,
                    &context->table, context->outStep);
    return 1;
}

int32_t FetchConvertSourceRow(StretchContext* context) {
    FetchSourceRow(context);
    // TranslateRow takes a run by its lowest address, so this starts at convertIndex even when
    // outStep is -4.
    uint8_t* run = context->rowBuffer + 4 * static_cast<int64_t>(context->convertIndex);
    return TranslateRow(context->transform, kSpaceRgb, run, context->runLength, kSpaceCmyk,
                        context->flags & kStretchRowOptions);
}

}  // namespace veldrina
