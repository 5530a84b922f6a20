// The nine source row readers share one loop; each format only says how pixel n of a row becomes
// a working pixel.
#include <bit>
#include <cstring>

#include "common/byte_order.h"
#include "stretch/source_reader.h"

namespace veldrina {
namespace {

constexpr uint32_t kByteMask = 0xFF;

// Four pixels of a run: pixel 0 and 2 in the low and high halves of `even`, 1 and 3 in those
// of `odd`.
struct PixelGroupOf4 {
    uint64_t even;
    uint64_t odd;
};

// Each format turns pixel n of a row into the 32-bit little-endian value of its working pixel
// (byte 0 in bits 0..7); the loop stores it with one write.

// Palette formats of 1, 4 and 8 bits: pixel n lies in byte n x bits / 8, the leftmost pixel in the
// most significant bits; its value picks a colour-table entry, copied byte for byte.
template <uint32_t kBits>
struct PaletteFormat {
    static_assert(kBits == 1 || kBits == 4 || kBits == 8);
    static constexpr uint32_t kPerByte = 8 / kBits;
    static constexpr uint32_t kValueMask = (1u << kBits) - 1;

    static uint32_t Pixel(const uint8_t* row, uint64_t n, const SourceReaderTable* table) {
        const uint8_t byte = row[n / kPerByte];
        const uint32_t shift = 8 - kBits - static_cast<uint32_t>(n % kPerByte) * kBits;
        const uint32_t value = (static_cast<uint32_t>(byte) >> shift) & kValueMask;
        return LoadU32(table->entries[value]);
    }
    // Pixel j (0 .. 4 x kPerByte - 1) of the four bytes of `word` (a little-endian load).
    static uint32_t PixelOfWord(uint32_t word, uint32_t j, const SourceReaderTable* table) {
        const uint32_t shift = 8 * (j / kPerByte) + 8 - kBits - (j % kPerByte) * kBits;
        return LoadU32(table->entries[(word >> shift) & kValueMask]);
    }
};

// A palette run: pixels one at a time up to a byte boundary, then four whole bytes of the run
// at a time (their pixels unrolled), then the rest one at a time. Only bytes that hold pixels of
// the run are read.
template <uint32_t kBits>
void ReadPaletteRun(const uint8_t* row, uint8_t* out, uint32_t count, uint32_t start,
                    const SourceReaderTable* table, int32_t outStep) {
    using Format = PaletteFormat<kBits>;
    constexpr uint32_t kPerWord = 4 * Format::kPerByte;
    auto store = [&](uint32_t i, uint32_t pixel) {
        StoreU32(out + static_cast<int64_t>(i) * outStep, pixel);
    };
    uint32_t i = 0;
    while (i < count && (uint64_t{start} + i) % Format::kPerByte != 0) {
        store(i, Format::Pixel(row, uint64_t{start} + i, table));
        ++i;
    }
    for (; count - i >= kPerWord; i += kPerWord) {
        const uint32_t word = LoadU32(row + (uint64_t{start} + i) / Format::kPerByte);
        uint8_t* at = out + static_cast<int64_t>(i) * outStep;
#pragma GCC unroll 32
        for (uint32_t j = 0; j < kPerWord; ++j) {
            StoreU32(at + static_cast<int64_t>(j) * outStep, Format::PixelOfWord(word, j, table));
        }
    }
    for (; i < count; ++i) {
        store(i, Format::Pixel(row, uint64_t{start} + i, table));
    }
}

// One bit-field channel: low 8 bits of ((value AND mask) >> rightShift) << leftShift, logical
// shifts. A mask of 0 (rightShift 32) and a run of more than 8 bits (leftShift < 0) read 0: the
// run's set-up gives such a channel a mask of 0 and shifts of 0, so the pixel loop has no test.
struct ChannelField {
    uint32_t mask;
    uint32_t rightShift;
    uint32_t leftShift;
};

inline ChannelField FieldOf(uint32_t mask, int32_t rightShift, int32_t leftShift) {
    if (rightShift >= 32 || leftShift < 0) {
        return {0, 0, 0};
    }
    return {mask, static_cast<uint32_t>(rightShift), static_cast<uint32_t>(leftShift)};
}

// Bit-field formats of 16 and 32 bits: little-endian word n, three masked channels; a 16-bit
// word only meets the low 16 bits of each mask.
template <uint32_t kBytes>
struct BitFieldFormat {
    static_assert(kBytes == 2 || kBytes == 4);
    static constexpr uint32_t kWordMask = kBytes == 2 ? 0xFFFFu : 0xFFFFFFFFu;

    // The three channels' fields, once per run.
    struct Fields {
        ChannelField channel[kMaskChannels];
    };
    static Fields Prepare(const SourceReaderTable* table) {
        Fields f;
        for (int c = 0; c < kMaskChannels; ++c) {
            f.channel[c] = FieldOf(LoadU32(table->entries[c]) & kWordMask, table->rightShift[c],
                                   table->leftShift[c]);
        }
        return f;
    }
    static uint32_t Pixel(const uint8_t* row, uint64_t n, const Fields& f) {
        const uint8_t* p = row + n * kBytes;
        const uint32_t value = kBytes == 2 ? LoadU16(p) : LoadU32(p);
        uint32_t pixel = 0;
        for (int c = 0; c < kMaskChannels; ++c) {
            const ChannelField& field = f.channel[c];
            const uint32_t byte =
                (((value & field.mask) >> field.rightShift) << field.leftShift) & kByteMask;
            pixel |= byte << (8 * c);
        }
        return pixel;
    }
};

// 16 bits without masks: 5-5-5 with bit 15 ignored; channels are not widened (31 becomes 248).
// Green (bits 5..9) and blue (0..4) move up by one multiply, word x (2^6 + 2^19): of its four
// terms only green << 6 (bits 11..15) and blue << 19 (19..23) are kept, and no two terms share
// a bit, so nothing carries. Red (10..14) moves down to bits 3..7.
struct Rgb555Format {
    static uint32_t Pixel(const uint8_t* row, uint64_t n, const SourceReaderTable*) {
        const uint32_t word = LoadU16(row + 2 * n);
        return ((word & 0x03FFu) * 0x00080040u & 0x00F8F800u) | ((word >> 7) & 0xF8u);
    }

    // Four pixels from one 8-byte load at `words`, word k of the group in 16-bit lane k. In every
    // lane red >> 7 and green << 6 land in bits 3..7 and 11..15 (what crosses into the next lane is
    // masked off): bytes 0 and 1 of that lane's pixel. Blue goes to bits 19..23 of its pixel's
    // 32-bit half: << 19 for words 0 and 2, << 3 for words 1 and 3 (already a lane up). `even`
    // holds pixels 0 and 2 of the group in its low and high halves, `odd` pixels 1 and 3.
    static constexpr uint32_t kBytes = 2;
    static constexpr uint32_t kGroupPixels = 4;
    static PixelGroupOf4 Group(const uint8_t* words) {
        constexpr uint64_t kRed = 0x00F800F800F800F8ull;
        constexpr uint64_t kGreen = 0xF800F800F800F800ull;
        constexpr uint64_t kLowLanes = 0x0000FFFF0000FFFFull;
        constexpr uint64_t kBlue = 0x00F8000000F80000ull;
        const uint64_t group = LoadU64(words);
        const uint64_t redGreen = ((group >> 7) & kRed) | ((group << 6) & kGreen);
        return PixelGroupOf4{(redGreen & kLowLanes) | ((group << 19) & kBlue),
                             ((redGreen >> 16) & kLowLanes) | ((group << 3) & kBlue)};
    }
};

// 24 bits: blue first as usual, or red first with our own compression marker. The last pixel of
// a run is read byte by byte; the others with one 4-byte load whose fourth byte is the next
// pixel's first (then dropped), so that nothing past the run is read.
template <bool kRedFirst>
struct Rgb24Format {
    static uint32_t Pixel(const uint8_t* row, uint64_t n, const SourceReaderTable*) {
        const uint32_t v = LoadU32(row + 3 * n);
        // Blue first: bytes B, G, R, x reversed are x, R, G, B; shifted down, R, G, B, 0.
        return kRedFirst ? v & 0x00FFFFFFu : __builtin_bswap32(v) >> 8;
    }
    static uint32_t LastPixel(const uint8_t* row, uint64_t n, const SourceReaderTable*) {
        const uint8_t* p = row + 3 * n;
        const uint32_t first = p[0];
        const uint32_t third = p[2];
        return (kRedFirst ? first : third) | uint32_t{p[1]} << 8 |
               (kRedFirst ? third : first) << 16;
    }
};

// 32 bits without masks: red in bits 16-23, green 8-15, blue 0-7; bits 24-31 are ignored.
struct Rgb32Format {
    static uint32_t Pixel(const uint8_t* row, uint64_t n, const SourceReaderTable*) {
        // Bytes B, G, R, x reversed are x, R, G, B; shifted down, R, G, B, 0.
        return __builtin_bswap32(LoadU32(row + 4 * n)) >> 8;
    }
};

// The loops every reader runs. Output addresses are formed from the run's start, so a
// right-to-left run never steps in front of its buffer. A format's per-run state (the masks of
// the bit-field formats) is prepared once; a format with a LastPixel reads the run's last pixel
// with it; a format with a Group reads whole groups of pixels with it.
template <typename Format>
auto RunState(const SourceReaderTable* table) {
    if constexpr (requires { Format::Prepare(table); }) {
        return Format::Prepare(table);
    } else {
        return table;
    }
}

// One pixel at a time.
template <typename Format>
void ReadEach(const uint8_t* row, uint8_t* out, uint32_t count, uint32_t start,
              const SourceReaderTable* table, int32_t outStep) {
    const auto state = RunState<Format>(table);
    constexpr bool kOwnLast = requires {
        Format::LastPixel(row, 0, table);
    };
    const uint32_t body = kOwnLast ? count - 1 : count;
    uint32_t i = 0;
#pragma GCC unroll 4
    for (; i < body; ++i) {
        StoreU32(out + static_cast<int64_t>(i) * outStep,
                 Format::Pixel(row, static_cast<uint64_t>(start) + i, state));
    }
    if constexpr (kOwnLast) {
        StoreU32(out + static_cast<int64_t>(body) * outStep,
                 Format::LastPixel(row, static_cast<uint64_t>(start) + body, state));
    }
}

// Whole groups of four pixels, in the direction of kStep (the output step, +4 or -4, a
// constant so that the four stores of a group take fixed offsets); the pixels after the last
// whole group one at a time.
template <typename Format, int32_t kStep>
void ReadGroups(const uint8_t* row, uint8_t* out, uint32_t count, uint32_t start,
                const SourceReaderTable* table) {
    constexpr uint64_t kGroup = Format::kGroupPixels;
    const uint64_t whole = count - count % kGroup;
    const uint8_t* const first = row + Format::kBytes * uint64_t{start};
    uint64_t i = 0;
#pragma GCC unroll 2
    for (; i < whole; i += kGroup) {
        const PixelGroupOf4 group = Format::Group(first + Format::kBytes * i);
        uint8_t* at = out + static_cast<int64_t>(i) * kStep;
        StoreU32(at, static_cast<uint32_t>(group.even));
        StoreU32(at + kStep, static_cast<uint32_t>(group.odd));
        StoreU32(at + 2 * kStep, static_cast<uint32_t>(group.even >> 32));
        StoreU32(at + 3 * kStep, static_cast<uint32_t>(group.odd >> 32));
    }
    for (; i < count; ++i) {
        StoreU32(out + static_cast<int64_t>(i) * kStep, Format::Pixel(first, i, table));
    }
}

template <typename Format>
void ReadRun(const uint8_t* row, uint8_t* out, uint32_t count, uint32_t start,
             const SourceReaderTable* table, int32_t outStep) {
    if (count == 0) {
        return;
    }
    if constexpr (requires { Format::Group(row); }) {
        if (outStep > 0) {
            ReadGroups<Format, 4>(row, out, count, start, table);
        } else {
            ReadGroups<Format, -4>(row, out, count, start, table);
        }
    } else {
        ReadEach<Format>(row, out, count, start, table, outStep);
    }
}

// Copies `count` 32-bit values from byte 40 of the header into the table's first entries.
void CopyColorTable(const BITMAPINFOHEADER* header, SourceReaderTable* table, uint32_t count) {
    const uint8_t* colors = reinterpret_cast<const uint8_t*>(header) + kColorTableOffset;
    std::memcpy(table->entries, colors, 4 * static_cast<size_t>(count));
}

void PrepareBitFields(const BITMAPINFOHEADER* header, SourceReaderTable* table) {
    CopyColorTable(header, table, kMaskChannels);
    for (int c = 0; c < kMaskChannels; ++c) {
        const ChannelShifts shifts = AnalyseChannelMask(LoadU32(table->entries[c]));
        table->rightShift[c] = shifts.rightShift;
        table->leftShift[c] = shifts.leftShift;
    }
}

}  // namespace

void ReadRow1(const uint8_t* row, uint8_t* out, uint32_t count, uint32_t start,
              const SourceReaderTable* table, int32_t outStep) {
    ReadPaletteRun<1>(row, out, count, start, table, outStep);
}
void ReadRow4(const uint8_t* row, uint8_t* out, uint32_t count, uint32_t start,
              const SourceReaderTable* table, int32_t outStep) {
    ReadPaletteRun<4>(row, out, count, start, table, outStep);
}
void ReadRow8(const uint8_t* row, uint8_t* out, uint32_t count, uint32_t start,
              const SourceReaderTable* table, int32_t outStep) {
    ReadPaletteRun<8>(row, out, count, start, table, outStep);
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

ChannelShifts AnalyseChannelMask(uint32_t mask) {
    const int32_t rightShift = std::countr_zero(mask);  // 32 for a mask of 0
    const int32_t ones = mask == 0 ? 0 : std::countr_one(mask >> rightShift);
    return ChannelShifts{rightShift, 8 - ones};
}

SourceReaderChoice SelectSourceReader(const BITMAPINFOHEADER* header, SourceReaderTable* table) {
    const uint32_t bitCount = header->biBitCount;
    const bool bitFields = header->biCompression == kCompressionBitFields;
    SourceRowReader reader = nullptr;
    switch (bitCount) {
        case 1:
            reader = ReadRow1;
            CopyColorTable(header, table, 2);
            break;
        case 4:
            reader = ReadRow4;
            CopyColorTable(header, table, 16);
            break;
        case 8:
            reader = ReadRow8;
            CopyColorTable(header, table, kTableEntries);
            break;
        case 16:
            reader = bitFields ? ReadRow16Masks : ReadRow16;
            break;
        case 24:
            reader = header->biCompression == kCompressionRgb24 ? ReadRow24Rgb : ReadRow24;
            break;
        case 32:
            reader = bitFields ? ReadRow32Masks : ReadRow32;
            break;
        default:
            return SourceReaderChoice{nullptr, 0};
    }
    if (bitFields && (bitCount == 16 || bitCount == 32)) {
        PrepareBitFields(header, table);
    }
    // Rows are padded to whole 32-bit words. In 64 bits: biWidth x biBitCount reaches 2^36.
    const int64_t rowBits = static_cast<int64_t>(header->biWidth) * bitCount;
    const int64_t rowStride = (rowBits + 31) / 32 * 4;
    return SourceReaderChoice{reader, rowStride};
}

}  // namespace veldrina
