#include "transform/pixel_layouts.h"

namespace veldrina {
namespace {

constexpr int kWorkingPixelBytes = 4;

// Where R, G, B and the unread byte lie within a pixel of each layout.
template <int32_t kLayout>
struct Layout;
template <>
struct Layout<kLayoutRgb> {
    static constexpr int kBytes = 3;
    static constexpr int kRed = 0;
    static constexpr int kUnread = -1;  // none
};
template <>
struct Layout<kLayoutRgbx> {
    static constexpr int kBytes = 4;
    static constexpr int kRed = 0;
    static constexpr int kUnread = 3;
};
template <>
struct Layout<kLayoutXrgb> {
    static constexpr int kBytes = 4;
    static constexpr int kRed = 1;
    static constexpr int kUnread = 0;
};

template <int32_t kLayout>
uint8_t* ReadRow(uint8_t* srcRow, uint8_t* buffer, int32_t width) {
    using L = Layout<kLayout>;
    for (int32_t i = 0; i < width; ++i) {
        const uint8_t* src = srcRow + L::kBytes * static_cast<int64_t>(i);
        uint8_t* pixel = buffer + kWorkingPixelBytes * static_cast<int64_t>(i);
        pixel[0] = src[L::kRed];
        pixel[1] = src[L::kRed + 1];
        pixel[2] = src[L::kRed + 2];
        pixel[3] = 0;
    }
    return buffer;
}

template <int32_t kLayout>
void WriteRow(const uint8_t* pixels, uint8_t* dstRow, int32_t width) {
    using L = Layout<kLayout>;
    for (int32_t i = 0; i < width; ++i) {
        const uint8_t* pixel = pixels + kWorkingPixelBytes * static_cast<int64_t>(i);
        uint8_t* dst = dstRow + L::kBytes * static_cast<int64_t>(i);
        // Bytes 0..2 first: when the row is its own destination (layout 2), the store reads
        // each pixel before it writes it.
        dst[L::kRed] = pixel[0];
        dst[L::kRed + 1] = pixel[1];
        dst[L::kRed + 2] = pixel[2];
        if constexpr (L::kUnread >= 0) {
            dst[L::kUnread] = 0;
        }
    }
}

}  // namespace

RowFetch SelectRowRead(int32_t layout) {
    switch (layout) {
        case kLayoutRgb:
            return ReadRow<kLayoutRgb>;
        case kLayoutRgbx:
            return ReadRow<kLayoutRgbx>;
        case kLayoutXrgb:
            return ReadRow<kLayoutXrgb>;
        default:
            return nullptr;
    }
}

uint8_t* FetchRowInPlace(uint8_t* srcRow, uint8_t* /*buffer*/, int32_t /*width*/) {
    return srcRow;
}

RowStore SelectRowWrite(int32_t layout) {
    switch (layout) {
        case kLayoutRgb:
            return WriteRow<kLayoutRgb>;
        case kLayoutRgbx:
            return WriteRow<kLayoutRgbx>;
        case kLayoutXrgb:
            return WriteRow<kLayoutXrgb>;
        default:
            return nullptr;
    }
}

void StoreNothing(const uint8_t* /*pixels*/, uint8_t* /*dstRow*/, int32_t /*width*/) {}

}  // namespace veldrina
