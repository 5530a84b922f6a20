/*
 * Lays out a transform image as one flat byte vector and makes the grid tables that go into it.
 * BuildImage sizes the vector first, then writes the fixed header, one 104-byte record per link,
 * the grid tables of all links and last their cache blocks. VertexOffsets and MakeGrid share one
 * node order, last axis fastest with four entries per node, so computed offsets fit the generated
 * tables.
 */
#include "image_builder.h"

#include <cstring>
#include <random>

namespace vtest {
namespace {

// Copies in host byte order and works at any alignment. The vector must already reach past at + 4,
// since nothing is grown here.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    std::memcpy(&b[at], &v, 4);
}
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    std::memcpy(&b[at], &v, 2);
}

int Power(int base, int exponent) {
    int r = 1;
    for (int i = 0; i < exponent; ++i) {
        r *= base;
    }
    return r;
}

}  // namespace

std::array<uint8_t, 256> ImageSpec::Identity() {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
        t[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    }
    return t;
}

std::array<uint16_t, 256> ImageSpec::Filled(uint16_t v) {
    std::array<uint16_t, 256> t{};
    t.fill(v);
    return t;
}

// Bit a of k stands for a step along axis a, which is 4 * g^(n-1-a) entries. With g = 17 and n = 3
// the steps are 1156, 68 and 4, so k = 3 gives 1224 and k = 7 gives 1228. With three inputs the
// slots from k = 8 on are zero.
std::array<int32_t, 15> VertexOffsets(int g, int n) {
    std::array<int32_t, 15> offsets{};
    for (int k = 1; k <= 15; ++k) {
        int32_t sum = 0;
        for (int a = 0; a < 4; ++a) {
            if ((k >> a) & 1) {
                sum += a < n ? 4 * Power(g, n - 1 - a) : 0;
            }
        }
        offsets[static_cast<size_t>(k - 1)] = (n == 3 && k >= 8) ? 0 : sum;
    }
    return offsets;
}

std::vector<uint8_t> MakeGrid(int g, int n, int entryWidth, const GridFunction& f) {
    const int nodes = Power(g, n);
    std::vector<uint8_t> grid(static_cast<size_t>(nodes) * 4 * static_cast<size_t>(entryWidth));
    // Holds at most four axes, so n must not exceed 4. Axes from n on stay 0 when f is called.
    int node[4] = {0, 0, 0, 0};
    for (int index = 0; index < nodes; ++index) {
        // Splits the index into base-g digits from the last axis up: with g = 17 and n = 3, index
        // 20 is node (0, 1, 3).
        int rest = index;
        for (int a = n - 1; a >= 0; --a) {
            node[a] = rest % g;
            rest /= g;
        }
        // Four entries are stored even for a link with three outputs, because lookups step by four
        // per node.
        for (int c = 0; c < 4; ++c) {
            const uint16_t v = f(node, c);
            const size_t at = (static_cast<size_t>(index) * 4 + static_cast<size_t>(c)) *
                              static_cast<size_t>(entryWidth);
            if (entryWidth == 1) {
                grid[at] = static_cast<uint8_t>(v);
            } else {
                Put16(grid, at, v);
            }
        }
    }
    return grid;
}

std::vector<uint8_t> RandomGrid(int g, int n, int entryWidth, uint32_t seed) {
    // The values depend on the seed and on the order in which MakeGrid calls the function, so
    // changing its loops changes every random table.
    std::mt19937 rng(seed);
    const uint32_t mask = entryWidth == 1 ? 0xFFu : 0xFFFFu;
    return MakeGrid(g, n, entryWidth,
                    [&](const int*, int) { return static_cast<uint16_t>(rng() & mask); });
}

std::vector<uint8_t> BuildImage(const ImageSpec& desc) {
    const size_t n = desc.links.size();
    size_t lutBytes = 0;
    size_t cacheBytes = 0;
    for (const LinkSpec& l : desc.links) {
        lutBytes += l.lut.size();
        cacheBytes += l.cache.size();
    }
    // One link with an 8-bit grid of 17 points and 3 inputs has 19652 table bytes, so without a
    // cache s is 2636 + 104 + 19652 = 22392.
    const size_t s = 2636 + 104 * n + lutBytes + cacheBytes;
    const size_t total = s + 76800 + desc.extraBytes;
    // The scratch areas and extra bytes are never written below and stay zero.
    std::vector<uint8_t> b(total, 0);

    Put32(b, 0, static_cast<uint32_t>(total));
    Put32(b, 4, desc.chainEnabled);
    Put32(b, 8, desc.blackMode);
    Put32(b, 12, 0x5A5A5A5Au);  // reserved
    Put32(b, 16, desc.toneEnableA);
    std::memcpy(&b[20], desc.toneTableA.data(), 256);
    Put32(b, 276, desc.toneEnableB);
    std::memcpy(&b[280], desc.toneTableB.data(), 256);
    for (size_t slot = 536; slot < 560; slot += 4) {
        Put32(b, slot, desc.pointerSlotFill);
    }
    Put32(b, 560, desc.blackFlags);
    Put32(b, 564, static_cast<uint32_t>(n));
    Put32(b, 568, desc.pointerSlotFill);
    Put32(b, 572, desc.engineFlag);
    Put32(b, 576, desc.pointerSlotFill);
    Put32(b, 580, desc.pointerSlotFill);
    Put32(b, 584, desc.pointerSlotFill);
    // The tables follow without gaps: four curves from 588 to 1612, then two tables of 512 bytes
    // each, ending at 2636 where the link records begin.
    for (size_t c = 0; c < 4; ++c) {
        std::memcpy(&b[588 + 256 * c], desc.curves[c].data(), 256);
    }
    for (size_t i = 0; i < 256; ++i) {
        Put16(b, 1612 + 2 * i, desc.blackTable[i]);
        Put16(b, 2124 + 2 * i, desc.inkLimitTable[i]);
    }

    // Two cursors advance together, in link order: tables of all links lie together, and the
    // caches begin only after the last table.
    size_t lutAt = 2636 + 104 * n;
    size_t cacheAt = lutAt + lutBytes;
    for (size_t k = 0; k < n; ++k) {
        const LinkSpec& l = desc.links[k];
        const size_t r = 2636 + 104 * k;
        Put32(b, r + 0, static_cast<uint32_t>(l.lut.size()));
        Put32(b, r + 4, desc.pointerSlotFill);
        Put32(b, r + 8, static_cast<uint32_t>(l.entryPrecision));
        Put32(b, r + 12, static_cast<uint32_t>(l.inputChannels));
        Put32(b, r + 16, static_cast<uint32_t>(l.outputChannels));
        Put32(b, r + 20, static_cast<uint32_t>(l.gridPoints));
        Put32(b, r + 24, l.inputSpace);
        Put32(b, r + 28, l.outputSpace);
        const std::array<int32_t, 15> offsets =
            l.customVertexOffsets ? l.vertexOffsets : VertexOffsets(l.gridPoints, l.inputChannels);
        for (size_t v = 0; v < 15; ++v) {
            Put32(b, r + 32 + 4 * v, static_cast<uint32_t>(offsets[v]));
        }
        Put32(b, r + 92, desc.pointerSlotFill);
        Put32(b, r + 96, static_cast<uint32_t>(l.cache.size()));
        Put32(b, r + 100, desc.pointerSlotFill);
        // An empty vector may return a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!l.lut.empty()) {
            std::memcpy(&b[lutAt], l.lut.data(), l.lut.size());
        }
        if (!l.cache.empty()) {
            std::memcpy(&b[cacheAt], l.cache.data(), l.cache.size());
        }
        lutAt += l.lut.size();
        cacheAt += l.cache.size();
    }
    return b;
}

}  // namespace vtest
