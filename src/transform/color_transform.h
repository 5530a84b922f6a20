// The relocated transform: the copied transform image and, beside it in the same allocation, the
// native view of it that every translate call works from.
//
// One block from EngAllocMem holds, in this order:
//   ColorTransform                 header with the decoded fields and relocated addresses
//   CustomLink[linkCount]          the decoded link records with relocated addresses
//   image bytes [totalSize]        the caller's image, copied byte for byte
// Tone tables, curves, grid tables, result caches and scratch areas are addressed inside the
// copied image bytes. After relocation only chainDriver, the scratch areas and engine B's result
// caches change; so black generation chooses its procedure once, from the copy's tables, when
// the transform is relocated.
#pragma once

#include <cstdint>

#include "black/black_gen_params.h"
#include "black/black_plan.h"
#include "link/chain_driver.h"
#include "link/custom_link.h"
#include "veldrina/transform_image.h"
#include "veldrina/veldrina.h"

namespace veldrina {

// Byte offsets of the image header and its fixed tables.
namespace ImageOffset {
inline constexpr uint32_t kTotalSize = VELDRINA_IMAGE_TOTAL_SIZE;
inline constexpr uint32_t kChainEnabled = VELDRINA_IMAGE_CHAIN_ENABLED;
inline constexpr uint32_t kBlackMode = VELDRINA_IMAGE_BLACK_MODE;
inline constexpr uint32_t kToneEnableA = VELDRINA_IMAGE_TONE_ENABLE_A;
inline constexpr uint32_t kToneTableA = VELDRINA_IMAGE_TONE_TABLE_A;
inline constexpr uint32_t kToneEnableB = VELDRINA_IMAGE_TONE_ENABLE_B;
inline constexpr uint32_t kToneTableB = VELDRINA_IMAGE_TONE_TABLE_B;
inline constexpr uint32_t kBlackGenParams = VELDRINA_IMAGE_BLACK_GEN_PARAMS;
inline constexpr uint32_t kBlackFlags = VELDRINA_IMAGE_BLACK_FLAGS;
inline constexpr uint32_t kLinkCount = VELDRINA_IMAGE_LINK_COUNT;
inline constexpr uint32_t kLinks = VELDRINA_IMAGE_LINKS;
inline constexpr uint32_t kEngineFlag = VELDRINA_IMAGE_ENGINE_FLAG;
inline constexpr uint32_t kChainDriver = VELDRINA_IMAGE_CHAIN_DRIVER;
inline constexpr uint32_t kScratchRow1 = VELDRINA_IMAGE_SCRATCH_ROW_1;
inline constexpr uint32_t kScratchRow2 = VELDRINA_IMAGE_SCRATCH_ROW_2;
inline constexpr uint32_t kCyanCurve = VELDRINA_IMAGE_CYAN_CURVE;
inline constexpr uint32_t kMagentaCurve = VELDRINA_IMAGE_MAGENTA_CURVE;
inline constexpr uint32_t kYellowCurve = VELDRINA_IMAGE_YELLOW_CURVE;
inline constexpr uint32_t kBlackCurve = VELDRINA_IMAGE_BLACK_CURVE;
inline constexpr uint32_t kBlackTable = VELDRINA_IMAGE_BLACK_TABLE;
inline constexpr uint32_t kInkLimitTable = VELDRINA_IMAGE_INK_LIMIT_TABLE;
inline constexpr uint32_t kLinkTable = VELDRINA_IMAGE_LINK_TABLE;
}  // namespace ImageOffset

// Scratch areas behind the variable part: two rows of 4800 working pixels and one row of 4800
// intermediate pixels.
inline constexpr int32_t kScratchPixels = 4800;
inline constexpr uint32_t kScratchRowBytes = VELDRINA_SCRATCH_ROW_BYTES;
inline constexpr uint32_t kIntermediateRowBytes = VELDRINA_INTERMEDIATE_ROW_BYTES;
inline constexpr uint32_t kScratchAreaBytes = 2 * kScratchRowBytes + kIntermediateRowBytes;

}  // namespace veldrina

struct ColorTransform {
    uint8_t* image;      // the copied image bytes
    uint32_t totalSize;  // their number
    uint32_t chainEnabled;
    uint32_t blackMode;
    uint32_t toneEnableA;
    const uint8_t* toneTableA;
    uint32_t toneEnableB;
    const uint8_t* toneTableB;
    veldrina::BlackGenParams blackGen;
    veldrina::BlackPlan blackPlan;  // black generation's procedure for blackGen, chosen once
    uint32_t linkCount;
    veldrina::CustomLink* links;  // null when linkCount is 0
    uint32_t engineFlag;          // non-zero: engine B
    veldrina::ChainDriver chainDriver;
    uint8_t* scratchRow1;
    uint8_t* scratchRow2;
};

namespace veldrina {

// Fixes the native view of a freshly copied image: decodes the header and link records and sets
// every address. Relocation trusts the sizes; CopyColorTransformMToH has checked that the copy
// holds what they describe. A null transform is ignored.
void RelocateColorTransform(ColorTransform* transform);

}  // namespace veldrina

// The module's entry point: ignores its arguments and returns 1; there is nothing to set up.
extern "C" int32_t VELDRINA_CALL ModuleEntryPoint(void* module, uint32_t reason, void* reserved);
