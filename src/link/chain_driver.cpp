#include "link/chain_driver.h"

#include "link/engine_a.h"
#include "link/engine_b.h"
#include "platform/memory.h"
#include "transform/color_transform.h"

namespace veldrina {
namespace {

struct EngineA {
    static constexpr auto kLone = TranslateSingleLink;
    static constexpr auto kFirst = TranslateFirstLink;
    static constexpr auto kMiddle = TranslateMiddleLink;
    static constexpr auto kLast = TranslateLastLink;
};

struct EngineB {
    static constexpr auto kLone = TranslateSingleLinkDlut;
    static constexpr auto kFirst = TranslateFirstLinkDlut;
    static constexpr auto kMiddle = TranslateMiddleLinkDlut;
    static constexpr auto kLast = TranslateLastLinkDlut;
};

constexpr int32_t kFailed = -1;

// Both drivers: validate, then the lone-link stage, or first, middle and last stages through an
// intermediate row (link 0's rowScratch, or a temporary block for rows wider than it). Every
// stage decides whether it accepts its link before it writes, and only the lone and last stages
// write the row, so a failure leaves the row unchanged.
template <class Engine>
int32_t RunChain(CustomLink* links, int32_t linkCount, uint8_t* pixels, int32_t pixelCount) {
    if (pixelCount < 0) {
        return kFailed;
    }
    if (pixelCount == 0) {
        return 0;
    }
    if (links == nullptr || pixels == nullptr) {
        return kFailed;
    }
    for (int32_t k = 0; k < linkCount; ++k) {
        if (links[k].lut == nullptr) {
            return kFailed;
        }
    }
    if (linkCount <= 0) {  // a negative count is no valid link table either
        return kFailed;
    }
    if (linkCount == 1) {
        return Engine::kLone(&links[0], pixels, pixelCount);
    }

    IntermediatePixel* temporary = nullptr;
    IntermediatePixel* intermediate = links[0].rowScratch;
    if (pixelCount > kScratchPixels) {
        // pixelCount x 8 in 64 bits; AllocZeroed refuses what does not fit its 32-bit size.
        temporary = static_cast<IntermediatePixel*>(
            AllocZeroed(uint64_t{sizeof(IntermediatePixel)} * static_cast<uint64_t>(pixelCount)));
        if (temporary == nullptr) {
            return kFailed;
        }
        intermediate = temporary;
    }

    int32_t result = Engine::kFirst(&links[0], pixels, intermediate, pixelCount);
    for (int32_t k = 1; result != kFailed && k < linkCount - 1; ++k) {
        result = Engine::kMiddle(&links[k], intermediate, pixelCount);
    }
    if (result != kFailed) {
        result = Engine::kLast(&links[linkCount - 1], intermediate, pixels, pixelCount);
    }
    if (temporary != nullptr) {
        FreeBlock(temporary);
    }
    return result;
}

}  // namespace

int32_t TranslateLinkChain(CustomLink* links, int32_t linkCount, uint8_t* pixels,
                           int32_t pixelCount) {
    return RunChain<EngineA>(links, linkCount, pixels, pixelCount);
}

int32_t TranslateLinkChainDlut(CustomLink* links, int32_t linkCount, uint8_t* pixels,
                               int32_t pixelCount) {
    return RunChain<EngineB>(links, linkCount, pixels, pixelCount);
}

void SelectChainDriver(ColorTransform* transform) {
    transform->chainDriver =
        transform->engineFlag != 0 ? TranslateLinkChainDlut : TranslateLinkChain;
}

}  // namespace veldrina
