// The link record as the engines see it, and the pixel format that crosses a chain of links.
//
// In the transform image a link is a 104-byte record (offsets in LinkRecordOffset) whose three
// address fields are 4-byte slots. Relocation decodes every record into a CustomLink beside the
// copied image, with native addresses of the link's blocks inside that copy; on a 32-bit build
// the CustomLink is byte for byte the image record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/byte_order.h"
#include "veldrina/transform_image.h"

namespace veldrina {

// Byte offsets of the fields of one link record in the transform image.
namespace LinkRecordOffset {
inline constexpr uint32_t kLutSize = VELDRINA_LINK_LUT_SIZE;
inline constexpr uint32_t kLut = VELDRINA_LINK_LUT;
inline constexpr uint32_t kEntryPrecision = VELDRINA_LINK_ENTRY_PRECISION;
inline constexpr uint32_t kInputChannels = VELDRINA_LINK_INPUT_CHANNELS;
inline constexpr uint32_t kOutputChannels = VELDRINA_LINK_OUTPUT_CHANNELS;
inline constexpr uint32_t kGridPoints = VELDRINA_LINK_GRID_POINTS;
inline constexpr uint32_t kInputSpace = VELDRINA_LINK_INPUT_SPACE;
inline constexpr uint32_t kOutputSpace = VELDRINA_LINK_OUTPUT_SPACE;
inline constexpr uint32_t kVertexOffsets = VELDRINA_LINK_VERTEX_OFFSETS;
inline constexpr uint32_t kCacheBlock = VELDRINA_LINK_CACHE_BLOCK;
inline constexpr uint32_t kCacheBlockSize = VELDRINA_LINK_CACHE_BLOCK_SIZE;
inline constexpr uint32_t kRowScratch = VELDRINA_LINK_ROW_SCRATCH;
inline constexpr uint32_t kRecordSize = VELDRINA_LINK_RECORD_SIZE;
}  // namespace LinkRecordOffset

inline constexpr int kVertexOffsetCount = 15;

// The pixel between the stages of a chain: four unsigned 16-bit channels, channel c at byte 2c,
// little-endian. Held as bytes, so that a row of them may start at any address (the intermediate
// row area lies behind blocks of any size).
struct IntermediatePixel {
    uint8_t bytes[8];

    uint16_t Channel(int c) const { return LoadU16(bytes + 2 * c); }
    void SetChannel(int c, uint16_t v) { StoreU16(bytes + 2 * c, v); }
};
static_assert(sizeof(IntermediatePixel) == 8 && alignof(IntermediatePixel) == 1);

struct CustomLink {
    uint32_t lutSize;                           // bytes of the grid table; 0: none
    const uint8_t* lut;                         // grid table, null when lutSize is 0
    int32_t entryPrecision;                     // 1: 8-bit entries; anything else: 16-bit entries
    int32_t inputChannels;                      // 3 or 4
    int32_t outputChannels;                     // 3 or 4
    int32_t gridPoints;                         // 17 or 33
    uint32_t inputSpace;                        // colour-space signature of the input
    uint32_t outputSpace;                       // colour-space signature of the output
    int32_t vertexOffsets[kVertexOffsetCount];  // entry offsets from a node to its corners
    uint8_t* cacheBlock;            // engine B's result cache, null when cacheBlockSize is 0
    uint32_t cacheBlockSize;        // bytes of the result cache block
    IntermediatePixel* rowScratch;  // the transform's intermediate row area
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(CustomLink, lutSize) == LinkRecordOffset::kLutSize);
static_assert(offsetof(CustomLink, lut) == LinkRecordOffset::kLut);
static_assert(offsetof(CustomLink, entryPrecision) == LinkRecordOffset::kEntryPrecision);
static_assert(offsetof(CustomLink, inputChannels) == LinkRecordOffset::kInputChannels);
static_assert(offsetof(CustomLink, outputChannels) == LinkRecordOffset::kOutputChannels);
static_assert(offsetof(CustomLink, gridPoints) == LinkRecordOffset::kGridPoints);
static_assert(offsetof(CustomLink, inputSpace) == LinkRecordOffset::kInputSpace);
static_assert(offsetof(CustomLink, outputSpace) == LinkRecordOffset::kOutputSpace);
static_assert(offsetof(CustomLink, vertexOffsets) == LinkRecordOffset::kVertexOffsets);
static_assert(offsetof(CustomLink, cacheBlock) == LinkRecordOffset::kCacheBlock);
static_assert(offsetof(CustomLink, cacheBlockSize) == LinkRecordOffset::kCacheBlockSize);
static_assert(offsetof(CustomLink, rowScratch) == LinkRecordOffset::kRowScratch);
static_assert(sizeof(CustomLink) == LinkRecordOffset::kRecordSize);
#else
// 64-bit: the same fields in the same order, the three addresses widened to 8 bytes.
static_assert(offsetof(CustomLink, lut) == 8);
static_assert(offsetof(CustomLink, entryPrecision) == 16);
static_assert(offsetof(CustomLink, inputSpace) == 32);
static_assert(offsetof(CustomLink, vertexOffsets) == 40);
static_assert(offsetof(CustomLink, cacheBlock) == 104);
static_assert(offsetof(CustomLink, cacheBlockSize) == 112);
static_assert(offsetof(CustomLink, rowScratch) == 120);
static_assert(sizeof(CustomLink) == 128);
#endif

}  // namespace veldrina
