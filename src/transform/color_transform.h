// The relocated transform: the copied transform image and, beside it in the same allocation, the
// native view of it that every translate call works from.
//
// One block from EngAllocMem holds, in this order:
//   ColorTransform                 header with the decoded fields and relocated addresses
//   CustomLink[linkCount]          the decoded link records with relocated addresses
//   image bytes [totalSize]        the caller's image, copied byte for byte
// Tone tables, curves, grid tables, result caches and scratch areas are addressed inside the
// copied image bytes. After relocation only chainDriver, the scratch areas and engine B's result
// caches change.
#pragma once

#include <cstdint>

#include "black/black_gen_params.h"
#include "link/chain_driver.h"
#include "link/custom_link.h"
#include "veldrina/veldrina.h"

namespace veldrina {

// Byte offsets of the image header and its fixed tables.
namespace ImageOffset {
inline constexpr uint32_t kTotalSize = 0;
inline constexpr uint32_t kChainEnabled = 4;
inline constexpr uint32_t kBlackMode = 8;
inline constexpr uint32_t kToneEnableA = 16;
inline constexpr uint32_t kToneTableA = 20;
inline constexpr uint32_t kToneEnableB = 276;
inline constexpr uint32_t kToneTableB = 280;
inline constexpr uint32_t kBlackGenParams = 536;
inline constexpr uint32_t kBlackFlags = 560;
inline constexpr uint32_t kLinkCount = 564;
inline constexpr uint32_t kLinks = 568;
inline constexpr uint32_t kEngineFlag = 572;
inline constexpr uint32_t kChainDriver = 576;
inline constexpr uint32_t kScratchRow1 = 580;
inline constexpr uint32_t kScratchRow2 = 584;
inline constexpr uint32_t kCyanCurve = 588;
inline constexpr uint32_t kMagentaCurve = 844;
inline constexpr uint32_t kYellowCurve = 1100;
inline constexpr uint32_t kBlackCurve = 1356;
inline constexpr uint32_t kBlackTable = 1612;
inline constexpr uint32_t kInkLimitTable = 2124;
inline constexpr uint32_t kLinkTable = 2636;
}  // namespace ImageOffset

// Scratch areas behind the variable part: two rows of 4800 working pixels and one row of 4800
// intermediate pixels.
inline constexpr int32_t kScratchPixels = 4800;
inline constexpr uint32_t kScratchRowBytes = 19200;
inline constexpr uint32_t kIntermediateRowBytes = 38400;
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
    uint32_t linkCount;
    veldrina::CustomLink* links;  // null when linkCount is 0
    uint32_t engineFlag;          // non-zero: engine B
    veldrina::ChainDriver chainDriver;
    uint8_t* scratchRow1;
    uint8_t* scratchRow2;
};

namespace veldrina {

// Fixes the native view of a freshly copied image: decodes the header and link records and sets
// every address. Relocation trusts the sizes; CopyColorTransformMToH has checked that the image
// holds what they describe. A null transform is ignored.
void RelocateColorTransform(ColorTransform* transform);

}  // namespace veldrina

// The module's entry point: ignores its arguments and returns 1; there is nothing to set up.
extern "C" int32_t ModuleEntryPoint(void* module, uint32_t reason, void* reserved);
