// Source bitmaps for the RGB-bitmap conversions: rows of a drawn layout, widths around the
// scratch limit now and then, stored either way up, in a heap block of exactly their extent.
#pragma once

#include <cstdint>
#include <memory>

#include "fuzz_input.h"
#include "transform_image.h"

namespace vfuzz {

inline int32_t DrawLayout(Input& in) {
    return in.OneIn(16) ? static_cast<int32_t>(in.Below(6)) : 1 + in.Range(0, 2);
}

inline int64_t PixelBytes(int32_t layout) {
    return layout == 1 ? 3 : 4;
}

// A source bitmap of `rows` rows `stride` apart (either sign), exactly as large as they need.
struct Bitmap {
    std::unique_ptr<Block> block;
    uint8_t* first = nullptr;  // what the call gets as its bits argument
    int32_t stride = 0;
};

inline Bitmap DrawBitmap(Input& in, int64_t rows, int64_t rowBytes, bool storedUpward) {
    Bitmap b;
    int64_t step = rowBytes + in.Range(0, 7);
    if (in.OneIn(16)) {
        step = in.Range(0, static_cast<int32_t>(rowBytes));
    }
    const size_t bytes = rows <= 0 ? 0 : size_t((rows - 1) * step + rowBytes);
    b.block = std::make_unique<Block>(bytes);
    vfuzz::DrawPixels(in, b.block->data(), bytes, 4);
    // The stored rows run the other way: the call's first row is the last one in memory.
    b.first = b.block->data() + (storedUpward && rows > 0 ? (rows - 1) * step : 0);
    b.stride = static_cast<int32_t>(storedUpward ? -step : step);
    return b;
}

inline int32_t DrawWidth(Input& in) {
    if (in.OneIn(32)) {
        return 4799 + static_cast<int32_t>(in.Below(4));  // around the scratch limit
    }
    return in.OneIn(32) ? -static_cast<int32_t>(in.Below(3)) : static_cast<int32_t>(in.Below(49));
}

}  // namespace vfuzz
