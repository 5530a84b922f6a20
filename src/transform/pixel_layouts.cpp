#include "transform/pixel_layouts.h"

#include "common/byte_order.h"

namespace veldrina {
namespace {

constexpr int kWorkingPixelBytes = 4;
constexpr uint64_t kColorBytes = 0x00FFFFFF00FFFFFFull;  // bytes 0..2 of two working pixels

// Where R, G, B and the unread byte lie within a pixel of each layout.
template <int32_t kLayout>
struct Layout;
// Read4 reads four pixels into four working pixels, byte 3 = 0; Write4 writes four working
// pixels as four pixels, in order. Both may touch up to one byte past the fourth pixel's bytes
// (kReadsAhead, kWritesAhead), never past those of a pixel that follows them; a byte written
// ahead is the next pixel's, which its own store then writes.
template <>
struct Layout<kLayoutRgb> {
    static constexpr int kBytes = 3;
    static constexpr int kRed = 0;
    static constexpr int kUnread = -1;  // none
    static constexpr bool kReadsAhead = true;
    // Each pixel with the first byte of the next in one 32-bit load: one load, one mask and one
    // store a pixel.
    static void Read4(const uint8_t* src, uint8_t* dst) {
        for (int i = 0; i < 4; ++i) {
            StoreU32(dst + 4 * i, LoadU32(src + 3 * i) & 0x00FFFFFFu);
        }
    }
    static constexpr bool kWritesAhead = true;
    static void Write4(const uint8_t* pixels, uint8_t* dst) {
        for (int i = 0; i < 4; ++i) {
            StoreU32(dst + 3 * i, LoadU32(pixels + 4 * i));
        }
    }
};
template <>
struct Layout<kLayoutRgbx> {
    static constexpr int kBytes = 4;
    static constexpr int kRed = 0;
    static constexpr int kUnread = 3;
    static constexpr bool kReadsAhead = false;
    static void Read4(const uint8_t* src, uint8_t* dst) {
        StoreU64(dst, LoadU64(src) & kColorBytes);
        StoreU64(dst + 8, LoadU64(src + 8) & kColorBytes);
    }
    static constexpr bool kWritesAhead = false;
    static void Write4(const uint8_t* pixels, uint8_t* dst) {
        StoreU64(dst, LoadU64(pixels) & kColorBytes);
        StoreU64(dst + 8, LoadU64(pixels + 8) & kColorBytes);
    }
};
template <>
struct Layout<kLayoutXrgb> {
    static constexpr int kBytes = 4;
    static constexpr int kRed = 1;
    static constexpr int kUnread = 0;
    static constexpr bool kReadsAhead = false;
    static void Read4(const uint8_t* src, uint8_t* dst) {
        StoreU64(dst, (LoadU64(src) >> 8) & kColorBytes);
        StoreU64(dst + 8, (LoadU64(src + 8) >> 8) & kColorBytes);
    }
    static constexpr bool kWritesAhead = false;
    static void Write4(const uint8_t* pixels, uint8_t* dst) {
        StoreU64(dst, (LoadU64(pixels) & kColorBytes) << 8);
        StoreU64(dst + 8, (LoadU64(pixels + 8) & kColorBytes) << 8);
    }
};

template <int32_t kLayout>
uint8_t* ReadRow(uint8_t* srcRow, uint8_t* buffer, int32_t width) {
    using L = Layout<kLayout>;
    // Eight pixels a step; a fetch that reads ahead leaves the last pixel of the row to the
    // byte-wise loop.
    const int64_t steps = (L::kReadsAhead ? width - 1 : width) / 8;
    const uint8_t* src = srcRow;
    uint8_t* dst = buffer;
    for (uint8_t* const end = dst + 8 * kWorkingPixelBytes * steps; dst != end;
         src += 8 * L::kBytes, dst += 8 * kWorkingPixelBytes) {
        L::Read4(src, dst);
        L::Read4(src + 4 * L::kBytes, dst + 4 * kWorkingPixelBytes);
    }
    for (int64_t i = 8 * steps; i < width; ++i, src += L::kBytes, dst += kWorkingPixelBytes) {
        dst[0] = src[L::kRed];
        dst[1] = src[L::kRed + 1];
        dst[2] = src[L::kRed + 2];
        dst[3] = 0;
    }
    return buffer;
}

// Whether the word-wise store may write `width` pixels from `pixels` to `dstRow`: when the two
// rows do not overlap, or when a layout 2 row is its own destination (each word is read before
// it is written). Any other overlap goes pixel by pixel, byte by byte.
template <int32_t kLayout>
bool StoresByWords(const uint8_t* pixels, const uint8_t* dstRow, int32_t width) {
    // Addresses in 64 bits, so that a row's end cannot wrap on a 32-bit build.
    const uint64_t from = reinterpret_cast<uintptr_t>(pixels);
    const uint64_t to = reinterpret_cast<uintptr_t>(dstRow);
    const auto w = static_cast<uint64_t>(width);
    if (kLayout == kLayoutRgbx && from == to) {
        return true;
    }
    return to + Layout<kLayout>::kBytes * w <= from || from + kWorkingPixelBytes * w <= to;
}

template <int32_t kLayout>
void WriteRow(const uint8_t* pixels, uint8_t* dstRow, int32_t width) {
    using L = Layout<kLayout>;
    int64_t steps = 0;
    if (StoresByWords<kLayout>(pixels, dstRow, width)) {
        steps = (L::kWritesAhead ? width - 1 : width) / 8;
    }
    const uint8_t* pixel = pixels;
    uint8_t* dst = dstRow;
    for (const uint8_t* const end = pixel + 8 * kWorkingPixelBytes * steps; pixel != end;
         pixel += 8 * kWorkingPixelBytes, dst += 8 * L::kBytes) {
        L::Write4(pixel, dst);
        L::Write4(pixel + 4 * kWorkingPixelBytes, dst + 4 * L::kBytes);
    }
    for (int64_t i = 8 * steps; i < width; ++i, pixel += kWorkingPixelBytes, dst += L::kBytes) {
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
