/*
 * Builds interpolation links, makes repeatable pixel rows for them and computes the output they
 * should give. A link starts as a grid, passed in or taken from a per-process store of random
 * grids, and its pointers are aimed at buffers kept beside it. The reference evaluation reads that
 * grid by node coordinates and never uses the link's vertex offsets, so it can expose errors in
 * them. Row generators are seeded on each call, so equal arguments give equal rows.
 */
#include "link_fixture.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <tuple>

#include "image_builder.h"

namespace linktest {
namespace {

// Number of fraction bits in a channel value: 256 / 16 cells = 16 = 1 << 4 for bytes on 17 points,
// 65536 / 32 = 1 << 11 for two bytes on 33. Grid sizes other than 17 are treated as 33.
int ShiftFor(int gridPoints, int channelBytes) {
    if (channelBytes == 1) {
        return gridPoints == 17 ? 4 : 3;
    }
    return gridPoints == 17 ? 12 : 11;
}

// The index counts entries, not bytes; memcpy avoids reading the byte buffer through a uint16_t
// pointer.
uint16_t EntryAt(const OwnedLink& link, int64_t index) {
    if (link.link.entryPrecision == 1) {
        return link.lut.at(static_cast<size_t>(index));
    }
    uint16_t v;
    std::memcpy(&v, &link.lut.at(static_cast<size_t>(2 * index)), 2);
    return v;
}

uint16_t BiasedValue(std::mt19937& rng, int channelBytes) {
    const uint32_t r = rng();
    const uint32_t max = channelBytes == 1 ? 255 : 65535;
    switch (r % 8) {
        case 0:
            return 0;
        case 1:
            return static_cast<uint16_t>(max);
        case 2: {  // a grid point of 17 or 33 points
            const uint32_t step = (max + 1) / ((r >> 8) % 2 == 0 ? 16 : 32);
            // The multiplier runs to 32 for both steps, so larger products are clamped: with step
            // 16, 3 gives 48 and 16 to 32 give 255.
            return static_cast<uint16_t>(std::min(max, step * ((r >> 12) % 33)));
        }
        default:
            return static_cast<uint16_t>((r >> 8) & max);
    }
}

}  // namespace

OwnedLink MakeLink(const LinkKind& kind, std::vector<uint8_t> lut, size_t cacheBytes,
                   uint8_t cacheFill) {
    OwnedLink owned;
    // The buffers are filled before their addresses are taken. Moving a vector keeps its storage,
    // so the pointers stay valid when the link is returned.
    owned.lut = std::move(lut);
    owned.cache.assign(cacheBytes, cacheFill);
    veldrina::CustomLink& l = owned.link;
    l.lutSize = static_cast<uint32_t>(owned.lut.size());
    l.lut = owned.lut.empty() ? nullptr : owned.lut.data();
    l.entryPrecision = kind.entryBytes == 1 ? 1 : 2;
    l.inputChannels = kind.inputs;
    l.outputChannels = kind.outputs;
    l.gridPoints = kind.gridPoints;
    const std::array<int32_t, 15> offsets = vtest::VertexOffsets(kind.gridPoints, kind.inputs);
    std::copy(offsets.begin(), offsets.end(), l.vertexOffsets);
    l.cacheBlock = owned.cache.empty() ? nullptr : owned.cache.data();
    l.cacheBlockSize = static_cast<uint32_t>(owned.cache.size());
    return owned;
}

OwnedLink MakeRandomLink(const LinkKind& kind, uint32_t seed, size_t cacheBytes) {
    // Large grids take long to generate in sanitizer builds; each one is made once per process.
    static std::map<std::tuple<int, int, int, uint32_t>, std::vector<uint8_t>> grids;
    // The output count is left out of the key because the grid does not depend on it; links that
    // differ only there share one.
    const auto key = std::make_tuple(kind.gridPoints, kind.inputs, kind.entryBytes, seed);
    auto found = grids.find(key);
    if (found == grids.end()) {
        found = grids
                    .emplace(key,
                             vtest::RandomGrid(kind.gridPoints, kind.inputs, kind.entryBytes, seed))
                    .first;
    }
    return MakeLink(kind, found->second, cacheBytes);
}

uint16_t Entry(const OwnedLink& link, const std::array<int, 4>& node, int channel) {
    const int g = link.link.gridPoints;
    int64_t index = 0;
    for (int a = 0; a < link.link.inputChannels; ++a) {
        // Channel 0 varies slowest: node 6, 12, 3 on 17 points gives (6 * 17 + 12) * 17 + 3 =
        // 1941, so its entries start at 7764.
        index = index * g + node[static_cast<size_t>(a)];
    }
    return EntryAt(link, index * 4 + channel);
}

std::array<uint16_t, 4> Reference(const OwnedLink& link, const std::array<uint16_t, 4>& input,
                                  int channelBytes) {
    const int g = link.link.gridPoints;
    const int n = link.link.inputChannels;
    const int s = ShiftFor(g, channelBytes);
    const int max = channelBytes == 1 ? 255 : 65535;
    std::array<int, 4> cell{};
    std::array<int, 4> fraction{};
    for (int a = 0; a < n; ++a) {
        const int v = input[static_cast<size_t>(a)];
        // The largest value takes the last cell with a full fraction and so reaches the last grid
        // point exactly: on 17 points 255 gives 15 and 16, but 254 gives 15 and 14.
        cell[static_cast<size_t>(a)] = v == max ? g - 2 : v >> s;
        fraction[static_cast<size_t>(a)] = v == max ? 1 << s : v & ((1 << s) - 1);
    }
    std::vector<int> axes(static_cast<size_t>(n));
    for (int a = 0; a < n; ++a) {
        axes[static_cast<size_t>(a)] = a;
    }
    std::stable_sort(axes.begin(), axes.end(), [&](int x, int y) {
        return fraction[static_cast<size_t>(x)] > fraction[static_cast<size_t>(y)];
    });

    // Vertices: start at the base corner and take one step along each axis in sorted order.
    std::vector<std::array<int, 4>> nodes{cell};
    std::vector<int64_t> weights;
    for (int j = 0; j < n; ++j) {
        std::array<int, 4> next = nodes.back();
        ++next[static_cast<size_t>(axes[static_cast<size_t>(j)])];
        nodes.push_back(next);
    }
    // Differences of neighbouring sorted fractions, which add up to 1 << s: fractions 8, 4, 2 with
    // s = 4 give weights 8, 4, 2, 2.
    for (int j = 0; j <= n; ++j) {
        const int64_t above = j == 0 ? (1 << s) : fraction[static_cast<size_t>(axes[j - 1])];
        const int64_t below = j == n ? 0 : fraction[static_cast<size_t>(axes[j])];
        weights.push_back(above - below);
    }
    std::array<uint16_t, 4> out{};
    for (int c = 0; c < link.link.outputChannels; ++c) {
        int64_t sum = 0;
        for (int j = 0; j <= n; ++j) {
            sum += weights[static_cast<size_t>(j)] * Entry(link, nodes[static_cast<size_t>(j)], c);
        }
        // The weights are non-negative and sum to 1 << s, so the result stays within the range of
        // the entries used.
        out[static_cast<size_t>(c)] = static_cast<uint16_t>(sum >> s);
    }
    return out;
}

std::array<uint16_t, 4> WorkingValues(const uint8_t* pixel) {
    return {pixel[0], pixel[1], pixel[2], pixel[3]};
}

std::array<uint16_t, 4> IntermediateValues(const veldrina::IntermediatePixel& pixel) {
    return {pixel.Channel(0), pixel.Channel(1), pixel.Channel(2), pixel.Channel(3)};
}

veldrina::IntermediatePixel MakeIntermediate(const std::array<uint16_t, 4>& values) {
    veldrina::IntermediatePixel p{};
    for (int c = 0; c < 4; ++c) {
        p.SetChannel(c, values[static_cast<size_t>(c)]);
    }
    return p;
}

std::vector<uint8_t> RandomWorkingRow(size_t count, uint32_t seed, int repeatEvery) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> row(4 * count);
    for (size_t i = 0; i < count; ++i) {
        // Without repeats no number is drawn here, so the same seed gives different pixels for
        // repeatEvery 0 and for a positive value.
        if (i > 0 && repeatEvery > 0 && rng() % static_cast<uint32_t>(repeatEvery) == 0) {
            std::memcpy(&row[4 * i], &row[4 * (i - 1)], 4);
            continue;
        }
        for (size_t c = 0; c < 4; ++c) {
            row[4 * i + c] = static_cast<uint8_t>(BiasedValue(rng, 1));
        }
    }
    return row;
}

std::vector<veldrina::IntermediatePixel> RandomIntermediateRow(size_t count, uint32_t seed,
                                                               int repeatEvery) {
    std::mt19937 rng(seed);
    std::vector<veldrina::IntermediatePixel> row(count);
    for (size_t i = 0; i < count; ++i) {
        if (i > 0 && repeatEvery > 0 && rng() % static_cast<uint32_t>(repeatEvery) == 0) {
            row[i] = row[i - 1];
            continue;
        }
        for (int c = 0; c < 4; ++c) {
            row[i].SetChannel(c, BiasedValue(rng, 2));
        }
    }
    return row;
}

}  // namespace linktest
