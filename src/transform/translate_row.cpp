// The row colour pipeline: tone tables, link chain, inversion, black generation, or the gray
// path in place of all four.
#include "transform/translate_row.h"

#include <cstring>

#include "black/black_plan.h"
#include "common/byte_order.h"
#include "common/color_space.h"

namespace veldrina {
namespace {

// Stage mask bits.
constexpr uint32_t kStageTone = 1;
constexpr uint32_t kStageChain = 2;
constexpr uint32_t kStageInvert = 4;
constexpr uint32_t kStageBlack = 8;

// Bytes 0..2 of a pixel all 0 or all 255; byte 3 is not looked at.
bool IsBlackOrWhite(const uint8_t* p) {
    const uint32_t rgb = LoadU32(p) & 0x00FFFFFFu;
    return rgb == 0 || rgb == 0x00FFFFFFu;
}

// 255 - b for every byte of the row: b ^ 0xFF, eight bytes per step.
void InvertBytes(uint8_t* bytes, int64_t count) {
    // The count is in bytes, not pixels. Three pixels are 12 bytes: one 8-byte step, then four
    // single bytes.
    int64_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, sizeof word);
        word = ~word;
        std::memcpy(bytes + i, &word, sizeof word);
    }
    for (; i < count; ++i) {
        bytes[i] = static_cast<uint8_t>(255 - bytes[i]);
    }
}

// Byte 3 of every pixel set to 0, two pixels a word.
void ClearBlack(uint8_t* pixels, int32_t pixelCount) {
    const int64_t count = pixelCount;
    int64_t i = 0;
    for (; i + 2 <= count; i += 2) {
        uint8_t* p = pixels + 4 * i;
        StoreU64(p, LoadU64(p) & 0x00FFFFFF00FFFFFFull);
    }
    for (; i < count; ++i) {
        pixels[4 * i + 3] = 0;
    }
}

// Two pixels (little-endian, bytes 0..2 red, green, blue) to their gray pixels: bytes 0..2 zero,
// byte 3 255 - y with y = (77 r + 151 g + 28 b) >> 8 (luminance weights in 1/256).
// Red and blue sit in the low bytes of the 16-bit lanes, r0 b0 r1 b1; one multiply by
// 28 + 77 x 2^16 gives r0 x 77 + b0 x 28 in lane 1 and r1 x 77 + b1 x 28 in lane 3 (lanes 0 and 2
// take r0 x 28 and b0 x 77 + r1 x 28). Green, at bits 8 and 40, times 151 x 2^8 adds into lanes
// 1 and 3 (b1 x 77 falls off the top). No lane exceeds 65280 (255 x 256), so nothing carries
// between lanes; y is the high byte of lanes 1 and 3, and 255 - y its complement. Byte 3 of the
// source is not looked at.
inline uint64_t GrayOfPixelPair(uint64_t pair) {
    constexpr uint64_t kRedBlue = 0x00FF00FF00FF00FFull;
    constexpr uint64_t kGreen = 0x0000FF000000FF00ull;
    constexpr uint64_t kRedBlueWeights = (77u << 16) | 28u;
    constexpr uint64_t kGreenWeight = 151u << 8;
    constexpr uint64_t kLuminanceBytes = 0xFF000000FF000000ull;
    const uint64_t sums = (pair & kRedBlue) * kRedBlueWeights + (pair & kGreen) * kGreenWeight;
    return ~sums & kLuminanceBytes;
}

void ApplyTable(uint8_t* p, const uint8_t* table) {
    p[0] = table[p[0]];
    p[1] = table[p[1]];
    p[2] = table[p[2]];
}

// The stages for a row in `srcSpace` wanted in `dstSpace`, from a chain from `first` to `last`.
uint32_t StageMask(uint32_t srcSpace, uint32_t dstSpace, uint32_t first, uint32_t last,
                   uint32_t blackMode) {
    // The chain can only start from the space its first link takes in.
    if (srcSpace != first) {
        return 0;
    }
    if (dstSpace == last) {
        return dstSpace == kSpaceCmyk ? kStageTone | kStageChain | kStageBlack
                                      : kStageTone | kStageChain;
    }
    // RGB and CMY are complements, so a chain ending in one serves the other after inversion.
    if ((dstSpace == kSpaceRgb && last == kSpaceCmy) ||
        (dstSpace == kSpaceCmy && last == kSpaceRgb)) {
        return kStageTone | kStageChain | kStageInvert;
    }
    // In mode 3 a three-channel chain can still give CMYK, with black generated from CMY. An RGB
    // result is therefore inverted first, while a CMY result goes straight to black generation.
    if (dstSpace == kSpaceCmyk && blackMode == 3) {
        if (last == kSpaceRgb) {
            return kStageTone | kStageChain | kStageInvert | kStageBlack;
        }
        if (last == kSpaceCmy) {
            return kStageTone | kStageChain | kStageBlack;
        }
    }
    return 0;
}

}  // namespace

// With both tables enabled, B runs before A. Black and white pixels skip the tables, and the test
// is repeated between them, so a pixel that B turns all 0 or all 255 does not reach A. A mixed
// pixel such as 0, 0, 128 is looked up in all three channels, its zeros included.
int32_t ApplyToneTables(const ColorTransform* transform, uint8_t* pixels, int32_t pixelCount) {
    const uint8_t* first = nullptr;  // applied first
    const uint8_t* second = nullptr;
    if (transform->toneEnableA != 0 && transform->toneEnableB != 0) {
        first = transform->toneTableB;
        second = transform->toneTableA;
    } else if (transform->toneEnableA != 0) {
        first = transform->toneTableA;
    } else if (transform->toneEnableB != 0) {
        first = transform->toneTableB;
    } else {
        return 1;
    }
    for (int32_t i = 0; i < pixelCount; ++i) {
        uint8_t* p = pixels + 4 * static_cast<int64_t>(i);
        if (IsBlackOrWhite(p)) {
            continue;
        }
        ApplyTable(p, first);
        if (second != nullptr && !IsBlackOrWhite(p)) {
            ApplyTable(p, second);
        }
    }
    return 1;
}

// Four pixels (two words) a step, then the last one to three one at a time.
int32_t RowToGray(uint8_t* pixels, int32_t pixelCount) {
    const int64_t count = pixelCount;
    int64_t i = 0;
    for (; i + 4 <= count; i += 4) {
        uint8_t* p = pixels + 4 * i;
        StoreU64(p, GrayOfPixelPair(LoadU64(p)));
        StoreU64(p + 8, GrayOfPixelPair(LoadU64(p + 8)));
    }
    for (; i < count; ++i) {
        uint8_t* p = pixels + 4 * i;
        StoreU32(p, static_cast<uint32_t>(GrayOfPixelPair(LoadU32(p))));
    }
    return 1;
}

int32_t ApplyBlackGeneration(const ColorTransform* transform, uint8_t* pixels, int32_t pixelCount) {
    if (transform->blackMode == 0) {
        return 0;
    }
    if (transform->blackMode == 3) {
        ClearBlack(pixels, pixelCount);
    }
    // GenerateBlack on the interleaved row, with the procedure chosen when the transform was
    // copied.
    transform->blackPlan.convert(pixels, pixelCount, transform->blackPlan);
    return 1;
}

int32_t TranslateRow(ColorTransform* transform, uint32_t srcSpace, uint8_t* pixels,
                     int32_t pixelCount, uint32_t dstSpace, uint32_t options) {
    // The gray path ignores both colour spaces and the links, so it works even on a transform
    // without links.
    if ((options & kRowGray) != 0) {
        if ((options & kRowAlreadyMatched) == 0) {
            ApplyToneTables(transform, pixels, pixelCount);
        }
        RowToGray(pixels, pixelCount);
        return 1;
    }

    // With options set, the row counts as RGB at both ends and the links are not consulted. CMY
    // output then needs inversion alone, CMYK in mode 3 inversion and black generation, and RGB
    // output ends with an empty mask and result 0.
    uint32_t first = kSpaceRgb;
    uint32_t last = kSpaceRgb;
    if (options == 0) {
        // Without this check, linkCount - 1 below would index outside the links.
        if (transform->linkCount == 0) {
            return 0;
        }
        first = transform->links[0].inputSpace;
        last = transform->links[transform->linkCount - 1].outputSpace;
    }

    uint32_t mask = StageMask(srcSpace, dstSpace, first, last, transform->blackMode);
    if (srcSpace != kSpaceRgb) {
        mask &= ~kStageTone;  // tone tables apply to RGB rows only
    }
    if (options != 0) {
        mask &= ~(kStageTone | kStageChain);  // the row is taken as already matched
    }
    // Nothing has touched the row yet, so a caller that stores it anyway stores the source
    // colours.
    if (mask == 0) {
        return 0;
    }

    if ((mask & kStageTone) != 0) {
        ApplyToneTables(transform, pixels, pixelCount);
    }
    // A chain that is switched off is skipped without failing: the remaining stages still run and
    // the result is 1.
    if ((mask & kStageChain) != 0 && transform->chainEnabled == 1) {
        const int32_t result = transform->chainDriver(
            transform->links, static_cast<int32_t>(transform->linkCount), pixels, pixelCount);
        // The tone tables may already have changed the row by now, so result 0 does not mean that
        // the pixels are intact.
        if (result == -1) {
            return 0;
        }
    }
    if ((mask & kStageInvert) != 0) {
        InvertBytes(pixels, 4 * static_cast<int64_t>(pixelCount));
    }
    // Black generation comes last because it needs CMY. Its result is ignored, so a CMYK chain in
    // mode 0 keeps its own black and still returns 1.
    if ((mask & kStageBlack) != 0) {
        ApplyBlackGeneration(transform, pixels, pixelCount);
    }
    return 1;
}

}  // namespace veldrina
