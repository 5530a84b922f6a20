// The transform image as bytes: the layout of its header, fixed tables, link records and
// variable part, a writer that lays out a described image, and a reader that takes one apart
// without trusting it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "veldrina/transform_image.h"

namespace veldrina::tools {

// Byte offsets of the header and the fixed tables.
namespace image_offset {
inline constexpr uint32_t kTotalSize = VELDRINA_IMAGE_TOTAL_SIZE;
inline constexpr uint32_t kChainEnabled = VELDRINA_IMAGE_CHAIN_ENABLED;
inline constexpr uint32_t kBlackMode = VELDRINA_IMAGE_BLACK_MODE;
inline constexpr uint32_t kToneEnableA = VELDRINA_IMAGE_TONE_ENABLE_A;
inline constexpr uint32_t kToneTableA = VELDRINA_IMAGE_TONE_TABLE_A;
inline constexpr uint32_t kToneEnableB = VELDRINA_IMAGE_TONE_ENABLE_B;
inline constexpr uint32_t kToneTableB = VELDRINA_IMAGE_TONE_TABLE_B;
inline constexpr uint32_t kBlackFlags = VELDRINA_IMAGE_BLACK_FLAGS;
inline constexpr uint32_t kLinkCount = VELDRINA_IMAGE_LINK_COUNT;
inline constexpr uint32_t kEngineFlag = VELDRINA_IMAGE_ENGINE_FLAG;
inline constexpr uint32_t kCurves = VELDRINA_IMAGE_CYAN_CURVE;  // C, M, Y, K, 256 bytes each
inline constexpr uint32_t kBlackTable = VELDRINA_IMAGE_BLACK_TABLE;
inline constexpr uint32_t kInkLimitTable = VELDRINA_IMAGE_INK_LIMIT_TABLE;
inline constexpr uint32_t kLinkTable = VELDRINA_IMAGE_LINK_TABLE;
}  // namespace image_offset

// Byte offsets inside one 104-byte link record.
namespace link_offset {
inline constexpr uint32_t kLutSize = VELDRINA_LINK_LUT_SIZE;
inline constexpr uint32_t kEntryPrecision = VELDRINA_LINK_ENTRY_PRECISION;
inline constexpr uint32_t kInputChannels = VELDRINA_LINK_INPUT_CHANNELS;
inline constexpr uint32_t kOutputChannels = VELDRINA_LINK_OUTPUT_CHANNELS;
inline constexpr uint32_t kGridPoints = VELDRINA_LINK_GRID_POINTS;
inline constexpr uint32_t kInputSpace = VELDRINA_LINK_INPUT_SPACE;
inline constexpr uint32_t kOutputSpace = VELDRINA_LINK_OUTPUT_SPACE;
inline constexpr uint32_t kVertexOffsets = VELDRINA_LINK_VERTEX_OFFSETS;
inline constexpr uint32_t kCacheBlockSize = VELDRINA_LINK_CACHE_BLOCK_SIZE;
inline constexpr uint32_t kRecordSize = VELDRINA_LINK_RECORD_SIZE;
}  // namespace link_offset

// Two rows of 4800 working pixels and one row of 4800 intermediate pixels behind the blocks.
inline constexpr uint32_t kScratchAreaBytes = VELDRINA_SCRATCH_AREA_BYTES;

// Colour-space signatures.
inline constexpr uint32_t kSpaceRgb = VELDRINA_SPACE_RGB;    // "RGB "
inline constexpr uint32_t kSpaceCmy = VELDRINA_SPACE_CMY;    // "CMY "
inline constexpr uint32_t kSpaceCmyk = VELDRINA_SPACE_CMYK;  // "CMYK"

// blackFlags bits.
inline constexpr uint32_t kFlagRemoveUnderColor = VELDRINA_BLACK_REMOVE_UNDER_COLOR;
inline constexpr uint32_t kFlagGenerateBlack = VELDRINA_BLACK_GENERATE;
inline constexpr uint32_t kFlagSolidBlackB = VELDRINA_BLACK_SOLID_RULE_B;
inline constexpr uint32_t kFlagSolidBlackA = VELDRINA_BLACK_SOLID_RULE_A;

// Where a link stands in its chain; it fixes the stage that converts it and its cache layout.
enum class LinkRole { kLone, kFirst, kMiddle, kLast };

LinkRole RoleOf(size_t index, size_t linkCount);
const char* RoleName(LinkRole role);

// Result cache entries: five of (key, result); key and result widths follow the role.
struct CacheLayout {
    uint32_t keyBytes;
    uint32_t resultBytes;
    uint32_t EntryBytes() const { return keyBytes + resultBytes; }
    uint32_t BlockBytes() const { return 5 * EntryBytes(); }
};
inline constexpr int kCacheEntries = 5;
CacheLayout CacheLayoutFor(LinkRole role);

std::array<int32_t, 15> VertexOffsetsFor(int gridPoints, int inputChannels);

// Bytes of a grid table: gridPoints^inputChannels nodes of 4 entries.
uint64_t GridTableBytes(int gridPoints, int inputChannels, int entryBytes);

std::string SpaceName(uint32_t signature);

struct LinkDescription {
    int32_t entryPrecision = 1;  // 1: 8-bit entries, 2: 16-bit entries
    int32_t inputChannels = 3;
    int32_t outputChannels = 4;
    int32_t gridPoints = 17;
    uint32_t inputSpace = kSpaceRgb;
    uint32_t outputSpace = kSpaceCmyk;
    std::vector<uint8_t> lut;    // the grid table bytes
    std::vector<uint8_t> cache;  // the result cache block, empty for none
};

struct ImageDescription {
    uint32_t chainEnabled = 1;
    uint32_t blackMode = 0;
    uint32_t engineFlag = 0;
    std::optional<std::array<uint8_t, 256>> toneTableA;
    std::optional<std::array<uint8_t, 256>> toneTableB;
    std::array<std::array<uint8_t, 256>, 4> curves{};  // C, M, Y, K
    std::array<uint16_t, 256> blackTable{};
    std::array<uint16_t, 256> inkLimitTable{};
    uint32_t blackFlags = 0;
    std::vector<LinkDescription> links;
};

// Lays the image out: header, tables, link records with their vertex offsets, grid tables,
// caches, and room for the scratch areas; pointer slots hold 0. Throws std::length_error when
// the image would not fit the 32-bit size fields.
std::vector<uint8_t> SerializeImage(const ImageDescription& description);

// One link record as read from an image, with where its blocks lie.
struct LinkView {
    uint32_t lutSize = 0;
    int32_t entryPrecision = 0;
    int32_t inputChannels = 0;
    int32_t outputChannels = 0;
    int32_t gridPoints = 0;
    uint32_t inputSpace = 0;
    uint32_t outputSpace = 0;
    std::array<int32_t, 15> vertexOffsets{};
    uint32_t cacheBlockSize = 0;
    uint64_t lutOffset = 0;    // from the start of the image
    uint64_t cacheOffset = 0;  // from the start of the image
};

struct ImageView {
    uint32_t totalSize = 0;
    uint32_t chainEnabled = 0;
    uint32_t blackMode = 0;
    uint32_t toneEnableA = 0;
    uint32_t toneEnableB = 0;
    uint32_t blackFlags = 0;
    uint32_t linkCount = 0;
    uint32_t engineFlag = 0;
    std::vector<LinkView> links;  // empty when the link table does not fit the image
    uint64_t scratchOffset = 0;   // where the first scratch row would begin
};

// Reads the header (and the link records when they lie inside the image). Returns false when
// the bytes do not even hold the header and fixed tables.
bool ReadImageView(const std::vector<uint8_t>& image, ImageView* view);

uint16_t ReadU16(const std::vector<uint8_t>& bytes, uint64_t at);
uint32_t ReadU32(const std::vector<uint8_t>& bytes, uint64_t at);
void WriteU16(std::vector<uint8_t>& bytes, uint64_t at, uint16_t v);
void WriteU32(std::vector<uint8_t>& bytes, uint64_t at, uint32_t v);

}  // namespace veldrina::tools
