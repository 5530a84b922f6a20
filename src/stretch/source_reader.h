// Source row readers: turn a run of pixels of one device-independent bitmap row, at any supported
// depth, into consecutive 4-byte working pixels (bytes 0, 1, 2 = red, green, blue before
// conversion). The reader is chosen once per call from the bitmap's header; after that every row
// is read by the same reader with no further test of the format.
#pragma once

#include <cstdint>

#include "veldrina/veldrina.h"

namespace veldrina {

// Our own biCompression marker for 24-bit pixels stored red first (tested for 24-bit only).
inline constexpr uint32_t kCompressionRgb24 = 0x10000u;
// The three masks of bit-field sources.
inline constexpr uint32_t kCompressionBitFields = 3u;

inline constexpr int kTableEntries = 256;
inline constexpr int kMaskChannels = 3;  // red, green, blue
// The colour table or the masks follow the 40-byte header.
inline constexpr uint32_t kColorTableOffset = 40;

// Prepared once per call by SelectSourceReader and only read by the readers.
//   entries      1-, 4- and 8-bit sources: entry v holds the four working-pixel bytes of pixel
//                value v (only the first 2, 16 or 256 are filled). Bit-field sources: entries
//                0, 1, 2 hold the red, green and blue masks as little-endian 32-bit values.
//   rightShift,  per channel (red, green, blue) of a bit-field source, from AnalyseChannelMask.
//   leftShift
struct SourceReaderTable {
    uint8_t entries[kTableEntries][4];
    int32_t rightShift[kMaskChannels];
    int32_t leftShift[kMaskChannels];
};

// Reads pixels start .. start+count-1 of the row that begins at `row` and writes pixel start+i to
// out + i x outStep (outStep +4, or -4 to write the run right to left, ending at
// out - 4 x (count-1)). Touches only the source bytes that hold those pixels and writes all four
// bytes of exactly `count` working pixels.
using SourceRowReader = void (*)(const uint8_t* row, uint8_t* out, uint32_t count, uint32_t start,
                                 const SourceReaderTable* table, int32_t outStep);

void ReadRow1(const uint8_t* row, uint8_t* out, uint32_t count, uint32_t start,
              const SourceReaderTable* table, int32_t outStep);
void ReadRow4(const uint8_t* row, uint8_t* out, uint32_t count, uint32_t start,
              const SourceReaderTable* table, int32_t outStep);
void ReadRow8(const uint8_t* row, uint8_t* out, uint32_t count, uint32_t start,
              const SourceReaderTable* table, int32_t outStep);
void ReadRow16Masks(const uint8_t* row, uint8_t* out, uint32_t count, uint32_t start,
                    const SourceReaderTable* table, int32_t outStep);
void ReadRow16(const uint8_t* row, uint8_t* out, uint32_t count, uint32_t start,
               const SourceReaderTable* table, int32_t outStep);
void ReadRow24(const uint8_t* row, uint8_t* out, uint32_t count, uint32_t start,
               const SourceReaderTable* table, int32_t outStep);
void ReadRow24Rgb(const uint8_t* row, uint8_t* out, uint32_t count, uint32_t start,
                  const SourceReaderTable* table, int32_t outStep);
void ReadRow32Masks(const uint8_t* row, uint8_t* out, uint32_t count, uint32_t start,
                    const SourceReaderTable* table, int32_t outStep);
void ReadRow32(const uint8_t* row, uint8_t* out, uint32_t count, uint32_t start,
               const SourceReaderTable* table, int32_t outStep);

struct ChannelShifts {
    int32_t rightShift;  // index of the mask's lowest set bit; 32 for a mask of 0
    int32_t leftShift;   // 8 - length of the run of set bits from there (negative: reads 0)
};

// The shifts that move one bit-field channel to the top of its byte.
ChannelShifts AnalyseChannelMask(uint32_t mask);

struct SourceReaderChoice {
    SourceRowReader reader;  // null: the bit count is not supported
    int64_t rowStride;       // bytes per row, padded to 32-bit words; widened, not yet checked
};

// Picks the reader for the bitmap described by `header` and fills `table` from the colour table
// or masks at byte 40 of the header, always in full (2, 16 or 256 entries; 3 masks) whatever
// biClrUsed says. Reads biWidth, biBitCount and biCompression only.
SourceReaderChoice SelectSourceReader(const BITMAPINFOHEADER* header, SourceReaderTable* table);

}  // namespace veldrina
