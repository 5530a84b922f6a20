/*
 * Converts pixel rows between three byte layouts and 4-byte working pixels whose colour sits in
 * bytes 0 to 2. The Layout specialisations hold the byte positions and a four-pixel reader, and
 * the ReadRow and WriteRow templates are built on them. The selectors hand out the matching
 * instantiation as a function pointer, or null for an unknown layout. FetchRowInPlace and
 * StoreNothing have the same signatures, so a caller can skip a conversion without a separate
 * path.
 */
#include "transform/pixel_layouts.h"

#include <cstring>

#include "common/byte_order.h"

namespace veldrina {
namespace {

constexpr int kWorkingPixelBytes = 4;
constexpr uint64_t kColorBytes = 0x00FFFFFF00FFFFFFull;  // bytes 0..2 of two working pixels

// Copies through memcpy because rows need not be 8-byte aligned. The masks and shifts below count
// on the first byte in memory being the lowest of the value.
uint64_t LoadU64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void StoreU64(uint8_t* p, uint64_t v) {
    std::memcpy(p, &v, sizeof v);
}

// Where R, G, B and the unread byte lie within a pixel of each layout.
template <int32_t kLayout>
struct Layout;
// Read4 reads four pixels (exactly their bytes) into four working pixels, byte 3 = 0.
template <>
struct Layout<kLayoutRgb> {
    static constexpr int kBytes = 3;
    static constexpr int kRed = 0;
    static constexpr int kUnread = -1;  // none
    static void Read4(const uint8_t* src, uint8_t* dst) {
        const uint64_t a = LoadU64(src);      // pixels 0, 1 and two bytes of 2
        // A 4-byte load, since a second 8-byte one would run past the twelve bytes of the group
        // and possibly past the row.
        const uint64_t b = LoadU32(src + 8);  // the last byte of pixel 2, pixel 3
        const uint64_t p0 = a & 0xFFFFFF;
        const uint64_t p1 = (a >> 24) & 0xFFFFFF;
        // Bytes 6 and 7 come down from a, byte 8 moves up to bits 16 to 23, and the mask drops
        // pixel 3's bytes.
        const uint64_t p2 = ((a >> 48) | (b << 16)) & 0xFFFFFF;
        const uint64_t p3 = b >> 8;
        StoreU64(dst, p0 | p1 << 32);
        StoreU64(dst + 8, p2 | p3 << 32);
    }
};
template <>
struct Layout<kLayoutRgbx> {
    static constexpr int kBytes = 4;
    static constexpr int kRed = 0;
    static constexpr int kUnread = 3;
    static void Read4(const uint8_t* src, uint8_t* dst) {
        StoreU64(dst, LoadU64(src) & kColorBytes);
        StoreU64(dst + 8, LoadU64(src + 8) & kColorBytes);
    }
};
template <>
struct Layout<kLayoutXrgb> {
    static constexpr int kBytes = 4;
    static constexpr int kRed = 1;
    static constexpr int kUnread = 0;
    static void Read4(const uint8_t* src, uint8_t* dst) {
        // The shift moves both pixels down one byte at once. The second pixel's unread byte lands
        // in byte 3 of the first, where the mask clears it.
        StoreU64(dst, (LoadU64(src) >> 8) & kColorBytes);
        StoreU64(dst + 8, (LoadU64(src + 8) >> 8) & kColorBytes);
    }
};

template <int32_t kLayout>
uint8_t* ReadRow(uint8_t* srcRow, uint8_t* buffer, int32_t width) {
    using L = Layout<kLayout>;
    const int32_t fours = width / 4;
    for (int32_t q = 0; q < fours; ++q) {
        L::Read4(srcRow + 4 * L::kBytes * static_cast<int64_t>(q),
                 buffer + 4 * kWorkingPixelBytes * static_cast<int64_t>(q));
    }
    // Takes the up to three pixels left over: a width of 7 reads one group and then pixels 4, 5
    // and 6.
    for (int32_t i = 4 * fours; i < width; ++i) {
        const uint8_t* src = srcRow + L::kBytes * static_cast<int64_t>(i);
        uint8_t* pixel = buffer + kWorkingPixelBytes * static_cast<int64_t>(i);
        pixel[0] = src[L::kRed];
        pixel[1] = src[L::kRed + 1];
        pixel[2] = src[L::kRed + 2];
        pixel[3] = 0;
    }
    // Returned so that callers use the result, not their buffer, and FetchRowInPlace can stand in.
    return buffer;
}

// Xrgb cannot be written in place: storing pixel[0] at dst[1] would overwrite pixel[1] before it
// is read.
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
        // Decided at compile time, so the 3-byte layout never forms the index -1.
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
