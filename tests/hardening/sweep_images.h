// Transform images for the sweeps: a lone link and chains whose links are of the kinds both
// engines accept, "RGB " to "CMYK", with grids of random entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image_builder.h"
#include "veldrina/veldrina.h"

namespace vtest {

// One 17-point link, 3 inputs, 4 outputs, 8-bit entries.
inline ImageSpec LoneLinkImage(uint32_t engineFlag) {
    ImageSpec desc;
    desc.engineFlag = engineFlag;
    LinkSpec link;
    link.lut = RandomGrid(17, 3, 1, 7);
    link.cache.assign(40, 0);
    desc.links = {link};
    return desc;
}

// `links` links (at least 2): the first 3 -> 3 with 16-bit entries, the middle ones 3 -> 3 with
// 16-bit entries, the last 3 -> 4 with 8-bit entries; each with the cache block its place needs.
inline ImageSpec ChainImage(int links, uint32_t engineFlag) {
    ImageSpec desc;
    desc.engineFlag = engineFlag;
    for (int k = 0; k < links; ++k) {
        const bool last = k == links - 1;
        LinkSpec link;
        link.entryPrecision = last ? 1 : 2;
        link.outputChannels = last ? 4 : 3;
        link.inputSpace = k == 0 ? veldrina::kSpaceRgb : veldrina::kSpaceCmy;
        link.outputSpace = last ? veldrina::kSpaceCmyk : veldrina::kSpaceCmy;
        link.lut = RandomGrid(17, 3, last ? 1 : 2, 11u + static_cast<uint32_t>(k));
        link.cache.assign(k == 0 || last ? 60 : 80, 0);
        desc.links.push_back(link);
    }
    return desc;
}

// n bytes of varied values, different for each seed.
inline std::vector<uint8_t> VariedBytes(size_t n, uint32_t seed) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i) {
        b[i] = static_cast<uint8_t>((i + seed) * 53 + i / 5);
    }
    return b;
}

// A threshold matrix set of four 4 x 4 matrices of varied thresholds, polarity 1.
struct FourMatrices {
    std::vector<uint8_t> cells = VariedBytes(4 * 16, 3);
    ThresholdMatrixSet set{};
    FourMatrices() {
        set.polarity = 1;
        for (int p = 0; p < 4; ++p) {
            set.planes[p] = {4, 4, 0, 0, 4, 0, cells.data() + 16 * p};
        }
    }
};

}  // namespace vtest
