#include "reference_readers.h"

#include <cstring>

#include "common/byte_order.h"

namespace vref {

using namespace veldrina;

namespace {

constexpr uint32_t kByteMask = 0xFF;

// Palette formats of 1, 4 and 8 bits: pixel n lies in byte n x bits / 8, the leftmost pixel in the
// most significant bits; its value picks a colour-table entry, copied byte for byte.
template <uint32_t kBits>
struct PaletteFormat {
    static_assert(kBits == 1 || kBits == 4 || kBits == 8);
    static constexpr uint32_t kPerByte = 8 / kBits;
    static constexpr uint32_t kValueMask = (1u << kBits) - 1;

    static void Read(const uint8_t* row, uint64_t n, const SourceReaderTable* table, uint8_t* out) {
        const uint8_t byte = row[n / kPerByte];
        const uint32_t shift = 8 - kBits - static_cast<uint32_t>(n % kPerByte) * kBits;
        const uint32_t value = (static_cast<uint32_t>(byte) >> shift) & kValueMask;
        std::memcpy(out, table->entries[value], 4);
    }
};

// One bit-field channel: low 8 bits of ((value AND mask) >> rightShift) << leftShift, logical
// shifts. A mask of 0 (rightShift 32) and a run of more than 8 bits (leftShift < 0) read 0.
inline uint8_t BitFieldChannel(uint32_t value, uint32_t mask, int32_t rightShift,
                               int32_t leftShift) {
    if (rightShift >= 32 || leftShift < 0) {
        return 0;
    }
    const uint32_t field = (value & mask) >> rightShift;
    return static_cast<uint8_t>((field << leftShift) & kByteMask);
}

// Bit-field formats of 16 and 32 bits: little-endian word n, three masked channels; a 16-bit
// word only meets the low 16 bits of each mask.
template <uint32_t kBytes>
struct BitFieldFormat {
    static_assert(kBytes == 2 || kBytes == 4);
    static constexpr uint32_t kWordMask = kBytes == 2 ? 0xFFFFu : 0xFFFFFFFFu;

    static void Read(const uint8_t* row, uint64_t n, const SourceReaderTable* table, uint8_t* out) {
        const uint8_t* p = row + n * kBytes;
        const uint32_t value = kBytes == 2 ? LoadU16(p) : LoadU32(p);
        for (int c = 0; c < kMaskChannels; ++c) {
            const uint32_t mask = LoadU32(table->entries[c]) & kWordMask;
            out[c] = BitFieldChannel(value, mask, table->rightShift[c], table->leftShift[c]);
        }
        out[3] = 0;
    }
};

// 16 bits without masks: 5-5-5 with bit 15 ignored; channels are not widened (31 becomes 248).
struct Rgb555Format {
    static void Read(const uint8_t* row, uint64_t n, const SourceReaderTable*, uint8_t* out) {
        const uint32_t word = LoadU16(row + 2 * n);
        out[0] = static_cast<uint8_t>((word & 0x7C00u) >> 7);
        out[1] = static_cast<uint8_t>((word & 0x03E0u) >> 2);
        out[2] = static_cast<uint8_t>((word & 0x001Fu) << 3);
        out[3] = 0;
    }
};

// 24 bits: blue first as usual, or red first with our own compression marker.
template <bool kRedFirst>
struct Rgb24Format {
    static void Read(const uint8_t* row, uint64_t n, const SourceReaderTable*, uint8_t* out) {
        const uint8_t* p = row + 3 * n;
        out[0] = kRedFirst ? p[0] : p[2];
        out[1] = p[1];
        out[2] = kRedFirst ? p[2] : p[0];
        out[3] = 0;
    }
};

// 32 bits without masks: red in bits 16-23, green 8-15, blue 0-7; bits 24-31 are ignored.
struct Rgb32Format {
    static void Read(const uint8_t* row, uint64_t n, const SourceReaderTable*, uint8_t* out) {
        const uint32_t value = LoadU32(row + 4 * n);
        out[0] = static_cast<uint8_t>((value >> 16) & kByteMask);
        out[1] = static_cast<uint8_t>((value >> 8) & kByteMask);
        out[2] = static_cast<uint8_t>(value & kByteMask);
        out[3] = 0;
    }
};

// The loop every reader runs. Output addresses are formed per pixel from the run's start, so a
// right-to-left run never steps in front of its buffer.
template <typename Format>
void ReadRun(const uint8_t* row, uint8_t* out, uint32_t count, uint32_t start,
             const SourceReaderTable* table, int32_t outStep) {
    for (uint32_t i = 0; i < count; ++i) {
        Format::Read(row, static_cast<uint64_t>(start) + i, table,
                     out + static_cast<int64_t>(i) * outStep);
    }
}

}  // namespace

void ReadRow1(const uint8_t* row, uint8_t* out, uint32_t count, uint32_t start,
              const SourceReaderTable* table, int32_t outStep) {
    ReadRun<PaletteFormat<1>>(row, out, count, start, table, outStep);
}
void ReadRow4(const uint8_t* row, uint8_t* out, uint32_t count, uint32_t start,
              const SourceReaderTable* table, int32_t outStep) {
    ReadRun<PaletteFormat<4>>(row, out, count, start, table, outStep);
}
void ReadRow8(const uint8_t* row, uint8_t* out, uint32_t count, uint32_t start,
              const SourceReaderTable* table, int32_t outStep) {
    ReadRun<PaletteFormat<8>>(row, out, count, start, table, outStep);
}
void ReadRow16Masks(const uint8_t* row, uint8_t* out, uint32_t count, uint32_t start,
                    const SourceReaderTable* table, int32_t outStep) {
    ReadRun<BitFieldFormat<2>>(row, out, count, start, table, outStep);
}
void ReadRow16(const uint8_t* row, uint8_t* out, uint32_t count, uint32_t start,
               const SourceReaderTable* table, int32_t outStep) {
    ReadRun<Rgb555Format>(row, out, count, start, table, outStep);
}
void ReadRow24(const uint8_t* row, uint8_t* out, uint32_t count, uint32_t start,
               const SourceReaderTable* table, int32_t outStep) {
    ReadRun<Rgb24Format<false>>(row, out, count, start, table, outStep);
}
void ReadRow24Rgb(const uint8_t* row, uint8_t* out, uint32_t count, uint32_t start,
                  const SourceReaderTable* table, int32_t outStep) {
    ReadRun<Rgb24Format<true>>(row, out, count, start, table, outStep);
}
void ReadRow32Masks(const uint8_t* row, uint8_t* out, uint32_t count, uint32_t start,
                    const SourceReaderTable* table, int32_t outStep) {
    ReadRun<BitFieldFormat<4>>(row, out, count, start, table, outStep);
}
void ReadRow32(const uint8_t* row, uint8_t* out, uint32_t count, uint32_t start,
               const SourceReaderTable* table, int32_t outStep) {
    ReadRun<Rgb32Format>(row, out, count, start, table, outStep);
}

}  // namespace vref
