// The library's row pipeline against the straightforward reference (reference_pipeline.h), byte
// for byte: random transforms of every link kind and chain shape, both engines, every black mode
// and black flag, drawn caches and vertex offsets, and rows of random, repeated and extreme
// pixels around the widths the scratch areas hold. Each transform is copied twice, one copy per
// implementation, and after every row the rows, the results and the whole copied images (caches
// and intermediate row included) must be equal.
#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "common/color_space.h"
#include "image_builder.h"
#include "link/chain_driver.h"
#include "reference_pipeline.h"
#include "transform/translate_row.h"

namespace {

using veldrina::kSpaceCmy;
using veldrina::kSpaceCmyk;
using veldrina::kSpaceRgb;

struct Draw {
    std::mt19937 rng;
    explicit Draw(uint32_t seed) : rng(seed) {}
    uint32_t Below(uint32_t n) { return static_cast<uint32_t>(rng() % n); }
    bool OneIn(uint32_t n) { return Below(n) == 0; }
};

// Channel values that meet the split's special cases: 0, the maximum, grid points of both grid
// sizes and their neighbours, or anything.
uint8_t DrawByte(Draw& d) {
    switch (d.Below(6)) {
        case 0:
            return d.OneIn(2) ? 0 : 255;
        case 1:
            return static_cast<uint8_t>(16 * d.Below(16) + d.Below(2));  // 17-point grid points
        case 2:
            return static_cast<uint8_t>(8 * d.Below(32) - d.Below(2));  // 33-point grid points
        default:
            return static_cast<uint8_t>(d.rng());
    }
}

// A grid whose entries are often 0 or the maximum, so that interpolated values reach both ends
// and the next link splits them as such. Drawn with a cheap generator: grids are large.
std::vector<uint8_t> DrawGrid(Draw& d, int g, int n, int entryBytes) {
    size_t entries = 4;
    for (int a = 0; a < n; ++a) {
        entries *= static_cast<size_t>(g);
    }
    const uint32_t mask = entryBytes == 1 ? 0xFFu : 0xFFFFu;
    const bool flat = d.OneIn(4);  // most of the grid at one end: extreme intermediate values
    const uint32_t flatValue = d.OneIn(2) ? mask : 0;
    uint32_t state = static_cast<uint32_t>(d.rng()) | 1u;
    std::vector<uint8_t> grid(entries * static_cast<size_t>(entryBytes));
    for (size_t e = 0; e < entries; ++e) {
        state = state * 1664525u + 1013904223u;
        const uint32_t bits = state >> 8;
        uint32_t v = bits & mask;
        if ((bits >> 21) % (flat ? 2 : 8) == 0) {
            v = flatValue ^ ((bits >> 16) & 1 ? 0 : mask);
            v = flat ? flatValue : v;
        }
        if (entryBytes == 1) {
            grid[e] = static_cast<uint8_t>(v);
        } else {
            grid[2 * e] = static_cast<uint8_t>(v);
            grid[2 * e + 1] = static_cast<uint8_t>(v >> 8);
        }
    }
    return grid;
}

// Vertex offsets: mostly the grid's own; sometimes any values that keep every vertex inside the
// table (the stages take them as they are), or garbage in the elements a 3-input link never reads.
void DrawOffsets(Draw& d, vtest::LinkSpec& link) {
    const std::array<int32_t, 15> own = vtest::VertexOffsets(link.gridPoints, link.inputChannels);
    const int used = (1 << link.inputChannels) - 1;
    const int32_t farCorner = own[static_cast<size_t>(used - 1)];
    link.vertexOffsets = own;
    switch (d.Below(4)) {
        case 0:
            for (int k = 0; k < used; ++k) {
                link.vertexOffsets[static_cast<size_t>(k)] =
                    static_cast<int32_t>(d.Below(static_cast<uint32_t>(farCorner) + 1));
            }
            break;
        case 1:
            for (int k = used; k < 15; ++k) {
                link.vertexOffsets[static_cast<size_t>(k)] = static_cast<int32_t>(d.rng());
            }
            break;
        default:
            break;
    }
    link.customVertexOffsets = true;
}

// Cache keys: the pixels of the row palette (so that entries answer), or bytes no row holds.
// Results are random: a cached answer need not be what the grid gives.
std::vector<uint8_t> DrawCache(Draw& d, size_t keyBytes, size_t resultBytes,
                               const std::vector<std::array<uint8_t, 4>>& palette) {
    std::vector<uint8_t> cache(5 * (keyBytes + resultBytes));
    for (size_t e = 0; e < 5; ++e) {
        uint8_t* entry = &cache[e * (keyBytes + resultBytes)];
        for (size_t b = 0; b < keyBytes + resultBytes; ++b) {
            entry[b] = static_cast<uint8_t>(d.rng());
        }
        if (keyBytes == 4 && d.OneIn(2)) {
            std::memcpy(entry, palette[d.Below(static_cast<uint32_t>(palette.size()))].data(), 4);
        } else if (d.OneIn(3)) {
            std::memset(entry, 0, keyBytes);  // all-zero keys: black through a 3-output link
        }
    }
    return cache;
}

struct Case {
    vtest::ImageSpec desc;
    std::vector<std::array<uint8_t, 4>> palette;
};

// A transform of one lone link (8-bit entries) or a chain of 2 to 4 links of the kinds the chain
// stages accept, for engine A or B.
Case DrawCase(Draw& d) {
    Case c;
    c.palette.resize(6);
    for (auto& p : c.palette) {
        p = {DrawByte(d), DrawByte(d), DrawByte(d), static_cast<uint8_t>(d.OneIn(2) ? 0 : d.rng())};
    }
    vtest::ImageSpec& s = c.desc;
    s.engineFlag = d.Below(2);
    s.blackMode = d.Below(4);
    s.blackFlags = d.Below(16);
    s.toneEnableA = d.Below(2);
    s.toneEnableB = d.Below(2);
    for (auto* table : {&s.toneTableA, &s.toneTableB}) {
        for (auto& v : *table) {
            v = d.OneIn(2) ? v : static_cast<uint8_t>(d.rng());
        }
    }
    // Drawn curves and ink limits, or identity curves and limits of one height as the tools
    // make them (with which black generation passes most pixels through).
    const bool identityCurves = d.OneIn(3);
    for (auto& curve : s.curves) {
        for (auto& v : curve) {
            v = identityCurves || d.OneIn(2) ? v : static_cast<uint8_t>(d.rng());
        }
    }
    const bool flatLimit = d.OneIn(3);
    const auto limitHeight = static_cast<uint16_t>(d.Below(1100));
    for (size_t i = 0; i < 256; ++i) {
        s.blackTable[i] = static_cast<uint16_t>(d.rng());
        s.inkLimitTable[i] = flatLimit    ? limitHeight
                             : d.OneIn(2) ? 0xFFFF
                                          : static_cast<uint16_t>(d.rng() % 1100);
    }
    static constexpr uint32_t kEnds[] = {kSpaceRgb, kSpaceCmy, kSpaceCmyk};
    const int links = d.OneIn(2) ? 1 : 2 + static_cast<int>(d.Below(3));
    for (int k = 0; k < links; ++k) {
        vtest::LinkSpec l;
        l.gridPoints = d.OneIn(2) ? 17 : 33;
        const bool lone = links == 1;
        const bool first = k == 0;
        const bool last = k == links - 1;
        l.entryPrecision = lone || last ? 1 : 2;
        l.inputChannels = lone || (first && !last) || (!first && !last) ? 3 + int(d.Below(2)) : 3;
        if (last && !lone) {
            l.inputChannels = 3;
        }
        l.outputChannels = lone || last || !first ? 3 + int(d.Below(2)) : 3;
        if (first && !lone) {
            l.outputChannels = 3;
        }
        if (l.inputChannels == 4 && !d.OneIn(8)) {  // 33^4 nodes are costly to draw and copy
            l.gridPoints = 17;
        }
        l.inputSpace = first && l.inputChannels == 4 && d.OneIn(2) ? kSpaceCmyk : kSpaceRgb;
        l.outputSpace = last ? kEnds[d.Below(3)] : kSpaceRgb;
        l.lut = DrawGrid(d, l.gridPoints, l.inputChannels, l.entryPrecision);
        DrawOffsets(d, l);
        if (s.engineFlag != 0) {
            const size_t key = lone || first ? 4 : 8;
            const size_t result = lone || last ? 4 : 8;
            l.cache = DrawCache(d, key, result, c.palette);
        }
        s.links.push_back(std::move(l));
    }
    return c;
}

// A row: random pixels, runs of palette colours, or single extremes.
std::vector<uint8_t> DrawRow(Draw& d, int32_t pixels, const Case& c) {
    std::vector<uint8_t> row(static_cast<size_t>(pixels) * 4);
    const uint32_t style = d.Below(3);
    for (int32_t i = 0; i < pixels;) {
        int32_t run = style == 0 ? 1 : 1 + static_cast<int32_t>(d.Below(style == 1 ? 4 : 200));
        std::array<uint8_t, 4> p;
        if (d.OneIn(2)) {
            p = c.palette[d.Below(static_cast<uint32_t>(c.palette.size()))];
        } else {
            p = {DrawByte(d), DrawByte(d), DrawByte(d), DrawByte(d)};
        }
        for (; run > 0 && i < pixels; --run, ++i) {
            std::memcpy(&row[static_cast<size_t>(i) * 4], p.data(), 4);
        }
    }
    return row;
}

int32_t DrawWidth(Draw& d) {
    switch (d.Below(4)) {
        case 0:
            return 4799 + static_cast<int32_t>(d.Below(3));  // around the scratch row
        case 1:
            return static_cast<int32_t>(d.Below(3));  // empty and single pixels
        default:
            return 1 + static_cast<int32_t>(d.Below(300));
    }
}

struct Call {
    uint32_t srcSpace;
    uint32_t dstSpace;
    uint32_t options;
};

Call DrawCall(Draw& d, const vtest::ImageSpec& s) {
    static constexpr uint32_t kOptions[] = {0, 0, 0, 0, 1, 0x10, 0x11};
    static constexpr uint32_t kSpaces[] = {kSpaceRgb, kSpaceCmy, kSpaceCmyk};
    const uint32_t src = d.OneIn(8) ? kSpaces[d.Below(3)] : s.links[0].inputSpace;
    const uint32_t dst = d.OneIn(2) ? kSpaceCmyk : kSpaces[d.Below(3)];
    return {src, dst, kOptions[d.Below(7)]};
}

void ExpectSameAsReference(uint32_t seed, int rowsPerTransform) {
    Draw d(seed);
    const Case c = DrawCase(d);
    std::vector<uint8_t> image = vtest::BuildImage(c.desc);
    vtest::TransformPtr library(CopyColorTransformMToH(image.data()));
    vtest::TransformPtr reference(CopyColorTransformMToH(image.data()));
    ASSERT_TRUE(library && reference);
    for (int r = 0; r < rowsPerTransform; ++r) {
        const int32_t pixels = DrawWidth(d);
        const Call call = DrawCall(d, c.desc);
        std::vector<uint8_t> rowL = DrawRow(d, pixels, c);
        std::vector<uint8_t> rowR = rowL;
        veldrina::SelectChainDriver(library.get());
        const int32_t resultL = veldrina::TranslateRow(library.get(), call.srcSpace, rowL.data(),
                                                       pixels, call.dstSpace, call.options);
        const int32_t resultR = vref::TranslateRow(reference.get(), call.srcSpace, rowR.data(),
                                                   pixels, call.dstSpace, call.options);
        const auto where = testing::Message()
                           << "seed " << seed << " row " << r << ": " << pixels << " pixels, "
                           << c.desc.links.size() << " links, engine " << c.desc.engineFlag
                           << ", black mode " << c.desc.blackMode << ", options " << call.options;
        ASSERT_EQ(resultL, resultR) << where;
        for (size_t i = 0; i < rowL.size(); ++i) {
            ASSERT_EQ(rowL[i], rowR[i]) << where << ", byte " << i;
        }
        ASSERT_EQ(std::memcmp(library->image, reference->image, library->totalSize), 0)
            << where << ": the copied images differ (caches or intermediate row)";
    }
}

TEST(DifferentialTest, RowsEqualTheReferenceOverRandomTransforms) {
    for (uint32_t seed = 1; seed <= 150; ++seed) {
        ExpectSameAsReference(seed, 6);
        if (HasFatalFailure()) {
            return;
        }
    }
}

// The photo case of the benchmarks: a lone 33-point RGB-to-CMYK link with 8-bit entries, black
// generation on, every pixel distinct, through both engines.
TEST(DifferentialTest, PhotoRowsThroughALoneLinkEqualTheReference) {
    for (uint32_t engine = 0; engine < 2; ++engine) {
        Draw d(77 + engine);
        vtest::ImageSpec s;
        s.engineFlag = engine;
        s.blackMode = 3;
        s.blackFlags = 0xF;
        vtest::LinkSpec l;
        l.gridPoints = 33;
        l.lut = DrawGrid(d, 33, 3, 1);
        l.cache.assign(40, 0xEE);
        s.links.push_back(l);
        std::vector<uint8_t> image = vtest::BuildImage(s);
        vtest::TransformPtr library(CopyColorTransformMToH(image.data()));
        vtest::TransformPtr reference(CopyColorTransformMToH(image.data()));
        ASSERT_TRUE(library && reference);
        std::vector<uint8_t> rowL(4800 * 4);
        for (auto& b : rowL) {
            b = static_cast<uint8_t>(d.rng());
        }
        std::vector<uint8_t> rowR = rowL;
        veldrina::SelectChainDriver(library.get());
        ASSERT_EQ(
            veldrina::TranslateRow(library.get(), kSpaceRgb, rowL.data(), 4800, kSpaceCmyk, 0),
            vref::TranslateRow(reference.get(), kSpaceRgb, rowR.data(), 4800, kSpaceCmyk, 0));
        EXPECT_EQ(rowL, rowR) << "engine " << engine;
    }
}

}  // namespace
