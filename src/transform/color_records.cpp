#include "transform/color_records.h"

#include "common/byte_order.h"
#include "common/color_space.h"

namespace veldrina {
namespace {

constexpr int kWorkingPixelBytes = 4;
constexpr int kWordBytes = 2;

// Word c of a record: the four 16-bit words lie at the record's start. Our own COLOR is just
// those words; the platform's is a union of sizeof(COLOR) bytes (16 on x64) that begins with
// them, so records are addressed as COLOR elements, never at a fixed 8-byte stride.
uint16_t RecordWord(const COLOR& record, int c) {
    return LoadU16(reinterpret_cast<const uint8_t*>(&record) + kWordBytes * c);
}

// Channels a type carries between records and working pixels; 0 for a type that cannot.
int ConvertibleChannels(uint32_t type) {
    switch (type) {
        case COLOR_RGB:
            return 3;
        case COLOR_CMYK:
            return 4;
        default:
            return 0;
    }
}

}  // namespace

uint32_t ColorTypeToSpace(uint32_t type) {
    switch (type) {
        case COLOR_RGB:
            return kSpaceRgb;
        case COLOR_XYZ:
            return kSpaceXyz;
        case COLOR_Lab:
            return kSpaceLab;
        case COLOR_CMYK:
            return kSpaceCmyk;
        default:
            return 0;
    }
}

namespace {

// The conversions for a type of `kChannels` channels, the channel loop unrolled.
template <int kChannels>
void RecordsToPixels(const COLOR* colors, uint32_t count, uint8_t* pixels) {
#pragma GCC unroll 4
    for (uint64_t i = 0; i < count; ++i, pixels += kWorkingPixelBytes) {
        for (int c = 0; c < kChannels; ++c) {
            pixels[c] = WordToByte(RecordWord(colors[i], c));
        }
    }
}

// The four bytes of a working pixel as four 16-bit words ByteToWord(b) = b x 257: the bytes spread
// to 16-bit lanes, then each lane ORed with itself shifted up by 8 (a byte in both halves of its
// word).
uint64_t PixelToWords(uint32_t pixel) {
    uint64_t x = pixel;
    x = (x | x << 16) & 0x0000FFFF0000FFFFull;
    x = (x | x << 8) & 0x00FF00FF00FF00FFull;
    return x | x << 8;
}

template <int kChannels>
void PixelsToRecords(const uint8_t* pixels, uint32_t count, COLOR* colors) {
#pragma GCC unroll 4
    for (uint64_t i = 0; i < count; ++i, pixels += kWorkingPixelBytes) {
        auto* record = reinterpret_cast<uint8_t*>(&colors[i]);
        const uint64_t words = PixelToWords(LoadU32(pixels));
        if constexpr (kChannels == 4) {
            StoreU64(record, words);
        } else {  // word 3 is left as it is
            StoreU32(record, static_cast<uint32_t>(words));
            StoreU16(record + 2 * kWordBytes, static_cast<uint16_t>(words >> 32));
        }
    }
}

}  // namespace

int32_t Colors16To8(uint32_t type, const COLOR* colors, uint32_t count, uint8_t* pixels) {
    switch (ConvertibleChannels(type)) {
        case 3:
            RecordsToPixels<3>(colors, count, pixels);
            return 0;
        case 4:
            RecordsToPixels<4>(colors, count, pixels);
            return 0;
        default:
            return 1;
    }
}

int32_t Colors8To16(const uint8_t* pixels, uint32_t count, uint32_t type, COLOR* colors) {
    switch (ConvertibleChannels(type)) {
        case 3:
            PixelsToRecords<3>(pixels, count, colors);
            return 0;
        case 4:
            PixelsToRecords<4>(pixels, count, colors);
            return 0;
        default:
            return 1;
    }
}

}  // namespace veldrina
