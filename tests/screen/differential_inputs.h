// Random inputs for the differential tests of the one-pass screening against the reference
// loops: threshold matrix sets of odd sizes, origins and strides of either sign (zero strides
// too), and a transform whose white converts to no ink, so that the blank-run shortcuts are met
// as often as on paper.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "image_builder.h"
#include "veldrina/veldrina.h"

namespace vdiff {

struct RandomMatrices {
    ThresholdMatrixSet set{};
    std::array<std::vector<uint8_t>, 4> storage;

    explicit RandomMatrices(std::mt19937& rng) {
        // One width for every plane in a third of the sets (as one screen set with four
        // origins), so that both short tiling periods and long ones occur.
        const uint32_t widths[] = {1, 2, 3, 5, 7, 8, 9, 15, 16, 17, 24, 33, 64, 100, 300};
        const bool oneWidth = rng() % 3 == 0;
        const uint32_t shared = widths[rng() % std::size(widths)];
        for (int p = 0; p < 4; ++p) {
            ThresholdPlane& plane = set.planes[p];
            plane.width = oneWidth ? shared : widths[rng() % std::size(widths)];
            plane.height = 1 + rng() % 5;
            plane.xStart = static_cast<uint32_t>(rng() % plane.width);
            plane.yStart = static_cast<uint32_t>(rng() % plane.height);
            const uint32_t pad = rng() % 3;
            const uint32_t rowBytes = plane.width + pad;
            storage[p].resize(static_cast<size_t>(rowBytes) * plane.height);
            for (uint8_t& b : storage[p]) {
                const uint32_t pick = rng() % 8;
                b = pick == 0 ? 0 : pick == 1 ? 255 : static_cast<uint8_t>(rng());
            }
            const uint32_t direction = rng() % 5;
            if (direction == 0) {  // a zero stride repeats row 0
                plane.stride = 0;
                plane.base = storage[p].data();
            } else if (direction == 1) {  // rows stored bottom up
                plane.stride = -static_cast<int32_t>(rowBytes);
                plane.base = storage[p].data() + static_cast<size_t>(rowBytes) * (plane.height - 1);
            } else {
                plane.stride = static_cast<int32_t>(rowBytes);
                plane.base = storage[p].data();
            }
        }
        const uint32_t polarities[] = {0, 1, 2, 0xFFFFFFFFu};
        set.polarity = polarities[rng() % std::size(polarities)];
    }
};

// One 17-point RGB-to-CMYK link, engine A: C, M, Y = 255 - R, G, B and K their smallest, so
// white converts to 0 0 0 0 (no ink under either rule) and black to solid ink.
inline vtest::TransformPtr InkTransform() {
    vtest::ImageSpec desc;
    vtest::LinkSpec link;
    link.lut = vtest::MakeGrid(17, 3, 1, [](const int* node, int channel) {
        auto ink = [&](int a) { return 255 - (node[a] * 255) / 16; };
        if (channel < 3) {
            return static_cast<uint16_t>(ink(channel));
        }
        return static_cast<uint16_t>(std::min(ink(0), std::min(ink(1), ink(2))));
    });
    desc.links.push_back(link);
    return vtest::MakeTransform(desc);
}

// `bytes` bytes of one of three kinds: noise; runs of white (0xFF), black and random values,
// white most often, as on paper; or extremes only.
inline std::vector<uint8_t> RandomBytes(std::mt19937& rng, size_t bytes) {
    std::vector<uint8_t> v(bytes);
    const uint32_t kind = rng() % 3;
    size_t i = 0;
    while (i < v.size()) {
        if (kind == 0) {
            v[i++] = static_cast<uint8_t>(rng());
            continue;
        }
        if (kind == 2) {
            const uint8_t values[] = {0, 1, 127, 128, 254, 255};
            v[i++] = values[rng() % std::size(values)];
            continue;
        }
        const uint32_t pick = rng() % 4;
        const size_t run = 1 + rng() % 160;
        for (size_t k = 0; k < run && i < v.size(); ++k) {
            v[i++] = pick < 2 ? 0xFF : pick == 2 ? 0x00 : static_cast<uint8_t>(rng());
        }
    }
    return v;
}

}  // namespace vdiff
