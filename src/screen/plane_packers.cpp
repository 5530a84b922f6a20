#include "screen/plane_packers.h"

#include <cstddef>

namespace veldrina {
namespace {

constexpr int kChannels = 4;  // C, M, Y, K: byte p of a working pixel

// One packing loop for both formats. A format says how many pixels fill an output byte group,
// which accumulator bit a dot of channel p at position j sets, and how a full group is stored.
// The accumulator is laid out as the format's ink word, so the ink word is ORed with it as is.

// Planar: the accumulator holds the four plane bytes, C << 24 | M << 16 | Y << 8 | K.
struct PlanarFormat {
    static constexpr int kPixelsPerGroup = 8;
    static uint32_t DotBit(int channel, int position) {
        return (0x80u >> position) << (24 - 8 * channel);
    }
    template <bool kInverted>
    static void Store(uint8_t* dst, size_t planeSize, uint32_t accumulator) {
        for (int p = 0; p < kChannels; ++p) {
            const auto bits = static_cast<uint8_t>(accumulator >> (24 - 8 * p));
            dst[static_cast<size_t>(p) * planeSize] =
                kInverted ? static_cast<uint8_t>(~bits) : bits;
        }
    }
};

// Packed: the accumulator's low byte is the output byte; pixel j of the pair fills the high
// (j = 0) or low (j = 1) half, C in the half's top bit.
struct PackedFormat {
    static constexpr int kPixelsPerGroup = 2;
    static uint32_t DotBit(int channel, int position) { return 0x80u >> (channel + 4 * position); }
    template <bool kInverted>
    static void Store(uint8_t* dst, size_t /*planeSize*/, uint32_t accumulator) {
        const auto bits = static_cast<uint8_t>(accumulator);
        dst[0] = kInverted ? static_cast<uint8_t>(~bits) : bits;
    }
};

template <class Format, bool kInverted>
void PackRow(const uint8_t* pixels, uint8_t* out, int32_t width, uint64_t planeSize,
             uint32_t* inkWord) {
    if (width <= 0) {
        return;
    }
    const auto step = static_cast<size_t>(planeSize);
    uint32_t accumulator = 0;
    uint32_t ink = 0;
    int position = 0;
    uint8_t* dst = out;
    for (int32_t i = 0; i < width; ++i) {
        const uint8_t* pixel = pixels + 4 * static_cast<int64_t>(i);
        for (int p = 0; p < kChannels; ++p) {
            if (pixel[p] != 0) {
                accumulator |= Format::DotBit(p, position);
            }
        }
        if (++position == Format::kPixelsPerGroup) {
            Format::template Store<kInverted>(dst, step, accumulator);
            ink |= accumulator;
            ++dst;
            accumulator = 0;
            position = 0;
        }
    }
    if (position != 0) {  // the partial last group; its unused bits are 0 before complementing
        Format::template Store<kInverted>(dst, step, accumulator);
        ink |= accumulator;
    }
    *inkWord |= ink;
}

}  // namespace

void PackPlanes(const uint8_t* pixels, uint8_t* out, int32_t width, uint64_t planeSize,
                uint32_t* inkWord) {
    PackRow<PlanarFormat, false>(pixels, out, width, planeSize, inkWord);
}

void PackPlanesInverted(const uint8_t* pixels, uint8_t* out, int32_t width, uint64_t planeSize,
                        uint32_t* inkWord) {
    PackRow<PlanarFormat, true>(pixels, out, width, planeSize, inkWord);
}

void PackNibbles(const uint8_t* pixels, uint8_t* out, int32_t width, uint64_t planeSize,
                 uint32_t* inkWord) {
    PackRow<PackedFormat, false>(pixels, out, width, planeSize, inkWord);
}

void PackNibblesInverted(const uint8_t* pixels, uint8_t* out, int32_t width, uint64_t planeSize,
                         uint32_t* inkWord) {
    PackRow<PackedFormat, true>(pixels, out, width, planeSize, inkWord);
}

}  // namespace veldrina
