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

void SetRecordWord(COLOR& record, int c, uint16_t w) {
    StoreU16(reinterpret_cast<uint8_t*>(&record) + kWordBytes * c, w);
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

int32_t Colors16To8(uint32_t type, const COLOR* colors, uint32_t count, uint8_t* pixels) {
    const int channels = ConvertibleChannels(type);
    if (channels == 0) {
        return 1;
    }
    for (uint64_t i = 0; i < count; ++i) {
        uint8_t* pixel = pixels + kWorkingPixelBytes * i;
        for (int c = 0; c < channels; ++c) {
            pixel[c] = WordToByte(RecordWord(colors[i], c));
        }
    }
    return 0;
}

int32_t Colors8To16(const uint8_t* pixels, uint32_t count, uint32_t type, COLOR* colors) {
    const int channels = ConvertibleChannels(type);
    if (channels == 0) {
        return 1;
    }
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* pixel = pixels + kWorkingPixelBytes * i;
        for (int c = 0; c < channels; ++c) {
            SetRecordWord(colors[i], c, ByteToWord(pixel[c]));
        }
    }
    return 0;
}

}  // namespace veldrina
