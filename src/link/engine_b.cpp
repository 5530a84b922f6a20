/*
 * Runs the four stages through RunStage with ResultCache as the memo, where engine A passes one
 * that never answers.
 */
#include "link/engine_b.h"

#include "link/result_cache.h"
#include "link/stage_loop.h"

namespace veldrina {

int32_t TranslateSingleLinkDlut(const CustomLink* link, uint8_t* pixels, int32_t pixelCount) {
    return RunStage<LoneStage, ResultCache>(link, pixels, pixels, pixelCount);
}

int32_t TranslateFirstLinkDlut(const CustomLink* link, const uint8_t* pixels,
                               IntermediatePixel* intermediate, int32_t pixelCount) {
    // The first stage writes to a separate buffer, so the working pixels stay intact if a later
    // link is refused.
    return RunStage<FirstStage, ResultCache>(link, pixels, Bytes(intermediate), pixelCount);
}

int32_t TranslateMiddleLinkDlut(const CustomLink* link, IntermediatePixel* intermediate,
                                int32_t pixelCount) {
    // Source and destination are one row, which works because input and output pixels both take 8
    // bytes.
    return RunStage<MiddleStage, ResultCache>(link, Bytes(intermediate), Bytes(intermediate),
                                              pixelCount);
}

int32_t TranslateLastLinkDlut(const CustomLink* link, const IntermediatePixel* intermediate,
                              uint8_t* pixels, int32_t pixelCount) {
    return RunStage<LastStage, ResultCache>(link, Bytes(intermediate), pixels, pixelCount);
}

}  // namespace veldrina
