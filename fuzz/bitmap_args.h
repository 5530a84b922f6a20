// Source bitmaps for the RGB-bitmap conversions: rows of a drawn layout, widths around the
// scratch limit and twice it now and then, heights of INT32_MIN, stored either way up, in a heap
// block of exactly their extent.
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
    if (in.OneIn(64)) {
        return 9599 + static_cast<int32_t>(in.Below(in.OneIn(4) ? 4096 : 4));  // and twice that
    }
    return in.OneIn(32) ? -static_cast<int32_t>(in.Below(3)) : static_cast<int32_t>(in.Below(49));
}

// A bitmap height: mostly within [-limit, limit], now and then INT32_MIN, whose magnitude has no
// 32-bit value (the call must refuse it, so no rows are laid out for it).
inline int32_t DrawHeight(Input& in, int32_t limit) {
    return in.OneIn(64) ? INT32_MIN : in.Range(-limit, limit);
}

inline int64_t RowsOf(int32_t height) {
    return height == INT32_MIN ? 0 : height < 0 ? -int64_t{height} : height;
}

}  // namespace vfuzz
