// TranslateRGBBitmapBits: an RGB bitmap of one of the three pixel layouts through a transform,
// in place or into a second buffer of the same geometry.
#include <cstdint>

#include "common/color_space.h"
#include "link/chain_driver.h"
#include "platform/memory.h"
#include "transform/color_transform.h"
#include "transform/pixel_layouts.h"
#include "transform/translate_row.h"

namespace veldrina {
namespace {

constexpr uint64_t kWorkingPixelBytes = 4;

// How the rows of one call move: chosen before the first row.
struct BitmapBitsPlan {
    RowFetch fetch;
    RowStore store;
    uint8_t* buffer;  // the working row for fetches that read into one
};

int32_t TranslateRows(ColorTransform* transform, const BitmapBitsPlan& plan, uint8_t* srcBits,
                      uint8_t* dstBits, int32_t width, int32_t height, int32_t stride) {
    int32_t result = 0;
    for (int32_t r = 0; r < height; ++r) {
        uint8_t* srcRow = BitmapRow(srcBits, r, stride);
        uint8_t* pixels = plan.fetch(srcRow, plan.buffer, width);
        // Every row is written back, converted or not; the last row's result is the call's.
        result = TranslateRow(transform, kSpaceRgb, pixels, width, kSpaceRgb, 0);
        plan.store(pixels, BitmapRow(dstBits, r, stride), width);
    }
    return result;
}

}  // namespace
}  // namespace veldrina

extern "C" VELDRINA_API int32_t VELDRINA_CALL TranslateRGBBitmapBits(ColorTransform* transform,
                                                                     uint8_t* srcBits,
                                                                     int32_t layout, int32_t width,
                                                                     int32_t height, int32_t stride,
                                                                     uint8_t* dstBits) {
    using namespace veldrina;
    if (width < 0 || height < 0 || srcBits == nullptr || transform == nullptr) {
        return 0;
    }
    SelectChainDriver(transform);
    uint8_t* const destination = dstBits != nullptr ? dstBits : srcBits;
    if (!IsPixelLayout(layout)) {
        return 0;
    }
    if (height == 0) {
        return 1;  // nothing to convert, nothing that failed
    }

    BitmapBitsPlan plan{SelectRowRead(layout), SelectRowWrite(layout), transform->scratchRow1};
    void* temporary = nullptr;
    if (width > kScratchPixels) {
        if (layout == kLayoutRgbx) {
            // Wide rows of 4-byte pixels are converted where they lie; a separate destination
            // then gets the converted row with its byte 3 cleared, the source keeps the
            // pipeline's byte 3.
            plan.fetch = FetchRowInPlace;
            plan.store = dstBits != nullptr ? SelectRowWrite(kLayoutRgbx) : StoreNothing;
        } else {
            temporary = AllocZeroed(kWorkingPixelBytes * static_cast<uint64_t>(width));
            if (temporary == nullptr) {
                return 0;
            }
            plan.buffer = static_cast<uint8_t*>(temporary);
        }
    }
    const int32_t result =
        TranslateRows(transform, plan, srcBits, destination, width, height, stride);
    if (temporary != nullptr) {
        FreeBlock(temporary);
    }
    return result;
}
