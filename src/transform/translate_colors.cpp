// TranslateColors: arrays of COLOR records through a transform.
#include <cstdint>

#include "link/chain_driver.h"
#include "platform/memory.h"
#include "transform/color_records.h"
#include "transform/color_transform.h"
#include "transform/translate_row.h"

namespace veldrina {
namespace {

// Narrows 16-bit colour records to one row of 8-bit working pixels, runs that row in place through
// TranslateRow and widens the result into the output records. The entry point checks the transform
// and the count, then picks the row: the transform's own scratch row, or a temporary block for
// longer arrays, which it frees whether or not the conversion succeeded.
constexpr uint64_t kWorkingPixelBytes = 4;

// Converts the records through `buffer`, a row of `count` working pixels. `outputColors` is
// written only when the whole conversion succeeds.
int32_t TranslateColorsThrough(ColorTransform* transform, const COLOR* inputColors, int32_t count,
                               uint32_t inputType, COLOR* outputColors, uint32_t outputType,
                               uint8_t* buffer) {
    const auto records = static_cast<uint32_t>(count);
    if (Colors16To8(inputType, inputColors, records, buffer) != 0) {
        return 0;
    }
    const uint32_t srcSpace = ColorTypeToSpace(inputType);
    const uint32_t dstSpace = ColorTypeToSpace(outputType);
    // TranslateRow may call through transform->chainDriver, so the driver is selected before the
    // row runs.
    SelectChainDriver(transform);
    if (TranslateRow(transform, srcSpace, buffer, count, dstSpace, 0) == 0) {
        return 0;
    }
    if (Colors8To16(buffer, records, outputType, outputColors) != 0) {
        return 0;
    }
    return 1;
}

}  // namespace
}  // namespace veldrina

extern "C" VELDRINA_API int32_t VELDRINA_CALL TranslateColors(ColorTransform* transform,
                                                              const COLOR* inputColors,
                                                              uint32_t count, uint32_t inputType,
                                                              COLOR* outputColors,
                                                              uint32_t outputType) {
    using namespace veldrina;
    if (transform == nullptr) {
        return 0;
    }
    // The pipeline counts pixels in a signed 32-bit word.
    if (count > static_cast<uint32_t>(INT32_MAX)) {
        return 0;
    }
    // This row belongs to the transform, so two calls that use it must not overlap on one
    // transform.
    uint8_t* buffer = transform->scratchRow1;
    void* temporary = nullptr;
    if (count > static_cast<uint32_t>(kScratchPixels)) {
        // The constant is 64 bits wide, so the product cannot wrap: the largest accepted count,
        // 0x7FFFFFFF, asks for 8589934588 bytes.
        temporary = AllocZeroed(kWorkingPixelBytes * count);
        if (temporary == nullptr) {
            return 0;
        }
        buffer = static_cast<uint8_t*>(temporary);
    }
    const int32_t result =
        TranslateColorsThrough(transform, inputColors, static_cast<int32_t>(count), inputType,
                               outputColors, outputType, buffer);
    if (temporary != nullptr) {
        FreeBlock(temporary);
    }
    return result;
}
