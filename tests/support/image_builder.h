// Builds transform images in memory for the tests, as a caller of the library would: header,
// tables, link records, grid tables, cache blocks and the three scratch areas.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/color_space.h"
#include "veldrina/veldrina.h"

namespace vtest {

struct LinkSpec {
    int32_t entryPrecision = 1;  // 1: 8-bit entries, else 16-bit
    int32_t inputChannels = 3;
    int32_t outputChannels = 4;
    int32_t gridPoints = 17;
    uint32_t inputSpace = veldrina::kSpaceRgb;
    uint32_t outputSpace = veldrina::kSpaceCmyk;
    std::vector<uint8_t> lut;    // grid table bytes; lutSize is its size
    std::vector<uint8_t> cache;  // result cache block; cacheBlockSize is its size
    // Stored as given when set; computed from gridPoints and inputChannels otherwise.
    bool customVertexOffsets = false;
    std::array<int32_t, 15> vertexOffsets{};
};

struct ImageSpec {
    uint32_t chainEnabled = 1;
    uint32_t blackMode = 0;
    uint32_t engineFlag = 0;
    uint32_t toneEnableA = 0;
    uint32_t toneEnableB = 0;
    std::array<uint8_t, 256> toneTableA = Identity();
    std::array<uint8_t, 256> toneTableB = Identity();
    std::array<std::array<uint8_t, 256>, 4> curves = {Identity(), Identity(), Identity(),
                                                      Identity()};  // C, M, Y, K
    std::array<uint16_t, 256> blackTable{};
    std::array<uint16_t, 256> inkLimitTable = Filled(0xFFFF);
    uint32_t blackFlags = 0;
    std::vector<LinkSpec> links;
    uint32_t extraBytes = 0;  // beyond the scratch areas
    // Fill for the pointer slots of the image (relocation must ignore them).
    uint32_t pointerSlotFill = 0xDEADBEEFu;

    static std::array<uint8_t, 256> Identity();
    static std::array<uint16_t, 256> Filled(uint16_t v);
};

// The image bytes; totalSize = 2636 + 104 N + grid tables + caches + 76800 + extraBytes.
std::vector<uint8_t> BuildImage(const ImageSpec& desc);

// Entry offsets from a node to its corners for a grid of g points and n inputs.
std::array<int32_t, 15> VertexOffsets(int gridPoints, int inputChannels);

// A grid table whose entry for output channel c at node `node` (n indices) is f(node, c);
// entryWidth 1 or 2 bytes. Nodes are laid out axis 0 slowest.
using GridFunction = std::function<uint16_t(const int* node, int channel)>;
std::vector<uint8_t> MakeGrid(int gridPoints, int inputChannels, int entryWidth,
                              const GridFunction& f);

// A grid of random entries from a seeded generator.
std::vector<uint8_t> RandomGrid(int gridPoints, int inputChannels, int entryWidth, uint32_t seed);

// Owns a relocated transform and frees it.
struct TransformDeleter {
    void operator()(ColorTransform* t) const { FreeColorTransform(t); }
};
using TransformPtr = std::unique_ptr<ColorTransform, TransformDeleter>;

inline TransformPtr MakeTransform(const ImageSpec& desc) {
    std::vector<uint8_t> image = BuildImage(desc);
    return TransformPtr(CopyColorTransformMToH(image.data()));
}

}  // namespace vtest
