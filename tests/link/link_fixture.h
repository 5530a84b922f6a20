// Links over buffers of their own, as relocation leaves them, and an independent reference
// evaluation of a link for the tests of both engines.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "link/custom_link.h"

namespace linktest {

struct LinkKind {
    int gridPoints;
    int inputs;
    int outputs;
    int entryBytes;  // 1 or 2
};

// A CustomLink that points into its own grid table and cache block. Movable (the buffers move
// with it), not copyable.
struct OwnedLink {
    std::vector<uint8_t> lut;
    std::vector<uint8_t> cache;
    veldrina::CustomLink link{};

    OwnedLink() = default;
    OwnedLink(OwnedLink&&) = default;
    OwnedLink& operator=(OwnedLink&&) = default;
    OwnedLink(const OwnedLink&) = delete;
    OwnedLink& operator=(const OwnedLink&) = delete;
};

// A link of `kind` over `lut` with the vertex offsets of its grid and a cache block of
// `cacheBytes` bytes, filled with `cacheFill`.
OwnedLink MakeLink(const LinkKind& kind, std::vector<uint8_t> lut, size_t cacheBytes = 0,
                   uint8_t cacheFill = 0);

// A link of `kind` over a random grid.
OwnedLink MakeRandomLink(const LinkKind& kind, uint32_t seed, size_t cacheBytes = 0);

// The link's output for one input, evaluated from the definition: channel values of
// `channelBytes` bytes split into cells and fractions, axes sorted by descending fraction (stable),
// vertices walked along the axis strides, and the weighted sum of the n + 1 entries, truncated.
// Channel 3 is 0 for a link with 3 outputs.
std::array<uint16_t, 4> Reference(const OwnedLink& link, const std::array<uint16_t, 4>& input,
                                  int channelBytes);

// Grid entry (node, channel) of the link's table.
uint16_t Entry(const OwnedLink& link, const std::array<int, 4>& node, int channel);

// Pixels in row formats.
std::array<uint16_t, 4> WorkingValues(const uint8_t* pixel);
std::array<uint16_t, 4> IntermediateValues(const veldrina::IntermediatePixel& pixel);
veldrina::IntermediatePixel MakeIntermediate(const std::array<uint16_t, 4>& values);

// A row of `count` random working pixels in which about every `repeatEvery`-th pixel repeats
// its predecessor (0: no deliberate repeats), with values biased towards 0, 255 and the grid
// points of both grid sizes.
std::vector<uint8_t> RandomWorkingRow(size_t count, uint32_t seed, int repeatEvery = 0);
std::vector<veldrina::IntermediatePixel> RandomIntermediateRow(size_t count, uint32_t seed,
                                                               int repeatEvery = 0);

}  // namespace linktest
