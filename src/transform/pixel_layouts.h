// The three pixel layouts of the RGB-bitmap entry points and the row steps that move a row of
// them into and out of a row of 4-byte working pixels:
//
//   layout 1  3 bytes R, G, B
//   layout 2  4 bytes R, G, B and a byte that is not read (written back as 0)
//   layout 3  4 bytes: a byte that is not read (written back as 0), then R, G, B
//
// Reading sets working bytes 0..2 to R, G, B and byte 3 to 0; writing stores working bytes 0..2
// as R, G, B and never the working byte 3.
#pragma once

#include <cstdint>

namespace veldrina {

inline constexpr int32_t kLayoutRgb = 1;
inline constexpr int32_t kLayoutRgbx = 2;
inline constexpr int32_t kLayoutXrgb = 3;

inline bool IsPixelLayout(int32_t layout) {
    return layout >= kLayoutRgb && layout <= kLayoutXrgb;
}

// Row r of a bitmap whose rows lie `stride` bytes apart (stride may be negative). The offset is
// taken in 64 bits.
inline uint8_t* BitmapRow(uint8_t* first, int64_t row, int64_t stride) {
    return first + row * stride;
}

// Brings one source row into the working row and returns where the working row is: `buffer`,
// into which the source row was read, or the source row itself when the row is converted where
// it lies (layout 2 rows are working pixels already; their byte 3 stays as stored).
using RowFetch = uint8_t* (*)(uint8_t* srcRow, uint8_t* buffer, int32_t width);

// Stores a converted working row into a destination row.
using RowStore = void (*)(const uint8_t* pixels, uint8_t* dstRow, int32_t width);

// The fetch that reads `layout` into a buffer; null for a layout other than 1, 2 or 3.
RowFetch SelectRowRead(int32_t layout);
// The fetch of a layout 2 row converted where it lies.
uint8_t* FetchRowInPlace(uint8_t* srcRow, uint8_t* buffer, int32_t width);

// The store that writes `layout`; null for a layout other than 1, 2 or 3.
RowStore SelectRowWrite(int32_t layout);
// The store of a row that was converted where it already is its own result.
void StoreNothing(const uint8_t* pixels, uint8_t* dstRow, int32_t width);

}  // namespace veldrina
