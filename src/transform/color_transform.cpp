// Receiving, relocating and releasing a transform image.
#include "transform/color_transform.h"

#include <cstring>

#include "common/byte_order.h"
#include "platform/memory.h"

namespace veldrina {
namespace {

// The block: ColorTransform, the image bytes, then the decoded link records, each part aligned.
constexpr uint64_t kBlockAlign = 16;

constexpr uint64_t AlignUp(uint64_t v) {
    return (v + kBlockAlign - 1) & ~(kBlockAlign - 1);
}

constexpr uint64_t kImageInBlock = AlignUp(sizeof(ColorTransform));

uint64_t LinksInBlock(uint32_t totalSize) {
    return AlignUp(kImageInBlock + totalSize);
}

uint8_t* ImageOf(ColorTransform* transform) {
    return reinterpret_cast<uint8_t*>(transform) + kImageInBlock;
}

const uint8_t* LinkRecord(const uint8_t* image, uint32_t k) {
    return image + ImageOffset::kLinkTable + uint64_t{LinkRecordOffset::kRecordSize} * k;
}

// A field of the caller's image, read exactly once. The caller's memory may change while the
// call runs (another thread of the caller writing it), so every value that sizes the block is
// read into a local once and never again from there; the volatile access keeps the compiler from
// reading it a second time in place of the local.
uint32_t CaptureU32(const uint8_t* field) {
    const volatile uint8_t* b = field;
    return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

// True when an image of totalSize bytes can hold its header and fixed tables, linkCount link
// records and the three scratch areas. The grid tables and caches are checked on the copy.
bool HeaderFits(uint32_t totalSize, uint32_t linkCount) {
    const uint64_t tableEnd =
        ImageOffset::kLinkTable + uint64_t{LinkRecordOffset::kRecordSize} * linkCount;
    return tableEnd + kScratchAreaBytes <= totalSize;
}

// Size of the whole block for an image of totalSize bytes with linkCount links.
uint64_t BlockSizeFor(uint32_t totalSize, uint32_t linkCount) {
    return LinksInBlock(totalSize) + uint64_t{sizeof(CustomLink)} * linkCount;
}

// True when the copy is the image whose totalSize and linkCount sized the block, and its link
// records' grid tables and caches fit between the link table and the scratch areas; otherwise
// every later call would reach outside it. Reads only the copy, which nobody else can change.
bool CopyDescribesItself(const uint8_t* copy, uint32_t totalSize, uint32_t linkCount) {
    if (LoadU32(copy + ImageOffset::kTotalSize) != totalSize ||
        LoadU32(copy + ImageOffset::kLinkCount) != linkCount) {
        return false;  // the caller's image changed while it was copied
    }
    const uint64_t tableEnd =
        ImageOffset::kLinkTable + uint64_t{LinkRecordOffset::kRecordSize} * linkCount;
    uint64_t blockSum = 0;  // grid tables and caches; the records lie inside the image
    for (uint32_t k = 0; k < linkCount; ++k) {
        const uint8_t* record = LinkRecord(copy, k);
        blockSum += LoadU32(record + LinkRecordOffset::kLutSize);
        blockSum += LoadU32(record + LinkRecordOffset::kCacheBlockSize);
    }
    return blockSum <= UINT32_MAX && tableEnd + blockSum + kScratchAreaBytes <= totalSize;
}

void DecodeLink(const uint8_t* record, CustomLink* link) {
    link->lutSize = LoadU32(record + LinkRecordOffset::kLutSize);
    link->entryPrecision = LoadI32(record + LinkRecordOffset::kEntryPrecision);
    link->inputChannels = LoadI32(record + LinkRecordOffset::kInputChannels);
    link->outputChannels = LoadI32(record + LinkRecordOffset::kOutputChannels);
    link->gridPoints = LoadI32(record + LinkRecordOffset::kGridPoints);
    link->inputSpace = LoadU32(record + LinkRecordOffset::kInputSpace);
    link->outputSpace = LoadU32(record + LinkRecordOffset::kOutputSpace);
    for (int v = 0; v < kVertexOffsetCount; ++v) {
        link->vertexOffsets[v] = LoadI32(record + LinkRecordOffset::kVertexOffsets + 4 * v);
    }
    link->cacheBlockSize = LoadU32(record + LinkRecordOffset::kCacheBlockSize);
}

}  // namespace

void RelocateColorTransform(ColorTransform* transform) {
    if (transform == nullptr) {
        return;
    }
    uint8_t* image = ImageOf(transform);
    transform->image = image;
    transform->totalSize = LoadU32(image + ImageOffset::kTotalSize);
    transform->chainEnabled = LoadU32(image + ImageOffset::kChainEnabled);
    transform->blackMode = LoadU32(image + ImageOffset::kBlackMode);
    transform->toneEnableA = LoadU32(image + ImageOffset::kToneEnableA);
    transform->toneTableA = image + ImageOffset::kToneTableA;
    transform->toneEnableB = LoadU32(image + ImageOffset::kToneEnableB);
    transform->toneTableB = image + ImageOffset::kToneTableB;
    transform->engineFlag = LoadU32(image + ImageOffset::kEngineFlag);

    BlackGenParams& black = transform->blackGen;
    black.cyanCurve = image + ImageOffset::kCyanCurve;
    black.magentaCurve = image + ImageOffset::kMagentaCurve;
    black.yellowCurve = image + ImageOffset::kYellowCurve;
    black.blackCurve = image + ImageOffset::kBlackCurve;
    black.blackTable = image + ImageOffset::kBlackTable;
    black.inkLimitTable = image + ImageOffset::kInkLimitTable;
    black.blackFlags = LoadU32(image + ImageOffset::kBlackFlags);
    transform->blackPlan = PlanBlackGeneration(&black);

    const uint32_t linkCount = LoadU32(image + ImageOffset::kLinkCount);
    transform->linkCount = linkCount;
    transform->links = linkCount == 0
                           ? nullptr
                           : reinterpret_cast<CustomLink*>(reinterpret_cast<uint8_t*>(transform) +
                                                           LinksInBlock(transform->totalSize));

    // The variable part: grid tables, then cache blocks, then the scratch areas.
    uint8_t* variable =
        image + ImageOffset::kLinkTable + uint64_t{LinkRecordOffset::kRecordSize} * linkCount;
    uint32_t lutSum = 0;
    for (uint32_t k = 0; k < linkCount; ++k) {
        CustomLink* link = &transform->links[k];
        DecodeLink(LinkRecord(image, k), link);
        link->lut = link->lutSize == 0 ? nullptr : variable + lutSum;
        lutSum += link->lutSize;
    }
    uint32_t cacheSum = 0;
    for (uint32_t k = 0; k < linkCount; ++k) {
        CustomLink* link = &transform->links[k];
        link->cacheBlock = link->cacheBlockSize == 0 ? nullptr : variable + lutSum + cacheSum;
        cacheSum += link->cacheBlockSize;
    }
    transform->scratchRow1 = variable + lutSum + cacheSum;
    transform->scratchRow2 = transform->scratchRow1 + kScratchRowBytes;
    auto* intermediate =
        reinterpret_cast<IntermediatePixel*>(transform->scratchRow1 + 2 * kScratchRowBytes);
    for (uint32_t k = 0; k < linkCount; ++k) {
        transform->links[k].rowScratch = intermediate;
    }
    transform->chainDriver = nullptr;
}

}  // namespace veldrina

extern "C" VELDRINA_API ColorTransform* VELDRINA_CALL CopyColorTransformMToH(const void* image) {
    if (image == nullptr) {
        return nullptr;
    }
    // Of the caller's image, these two fields are read once each and then the whole image is
    // copied once; everything after that reads the copy.
    const auto* bytes = static_cast<const uint8_t*>(image);
    const uint32_t totalSize = veldrina::CaptureU32(bytes + veldrina::ImageOffset::kTotalSize);
    if (totalSize < veldrina::ImageOffset::kLinkTable) {
        return nullptr;  // not even the header and fixed tables: linkCount lies beyond it
    }
    const uint32_t linkCount = veldrina::CaptureU32(bytes + veldrina::ImageOffset::kLinkCount);
    if (!veldrina::HeaderFits(totalSize, linkCount)) {
        return nullptr;
    }
    // Refuses sizes beyond 32 bits.
    void* block = veldrina::AllocZeroed(veldrina::BlockSizeFor(totalSize, linkCount));
    if (block == nullptr) {
        return nullptr;
    }
    auto* transform = static_cast<ColorTransform*>(block);
    std::memcpy(veldrina::ImageOf(transform), bytes, totalSize);
    if (!veldrina::CopyDescribesItself(veldrina::ImageOf(transform), totalSize, linkCount)) {
        veldrina::FreeBlock(block);
        return nullptr;
    }
    veldrina::RelocateColorTransform(transform);
    return transform;
}

extern "C" VELDRINA_API int32_t VELDRINA_CALL FreeColorTransform(ColorTransform* transform) {
    if (transform != nullptr) {
        veldrina::FreeBlock(transform);
    }
    return 0;
}

extern "C" int32_t VELDRINA_CALL ModuleEntryPoint(void* module, uint32_t reason, void* reserved) {
    (void)module;
    (void)reason;
    (void)reserved;
    return 1;
}
