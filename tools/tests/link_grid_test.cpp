// The host-side grid addressing and interpolation that fills the result caches.
#include <gtest/gtest.h>

#include <random>

#include "image_format.h"
#include "link_grid.h"

namespace veldrina::tools {
namespace {

TEST(NodeValue, NodesLieWhereTheLibraryAddressesThem) {
    struct Case {
        int gridPoints, bits, index;
        uint32_t value;
    };
    const Case cases[] = {
        {17, 8, 0, 0},       {17, 8, 1, 16},      {17, 8, 15, 240},  {17, 8, 16, 255},
        {33, 8, 1, 8},       {33, 8, 31, 248},    {33, 8, 32, 255},  {17, 16, 1, 4096},
        {17, 16, 15, 61440}, {17, 16, 16, 65535}, {33, 16, 1, 2048}, {33, 16, 31, 63488},
        {33, 16, 32, 65535},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NodeValue(c.gridPoints, c.index, c.bits), c.value)
            << c.gridPoints << " points, " << c.bits << "-bit, node " << c.index;
    }
    EXPECT_THROW(NodeValue(16, 1, 8), std::invalid_argument);
}

// Entries (10, 50, 90, 130) on the simplex path of the pixel (100, 200, 50): cells 6, 12, 3 at
// fractions 4, 8, 2, path axis 1, axis 0, axis 2; (160 + 320 + 160 + 80) >> 4 = 45.
TEST(InterpolateGrid, FollowsTheSimplexPathOfTheWorkedExample) {
    GridTable grid = SampleGrid(17, 3, 3, 1, 8, [](const Pixel&) { return Pixel{0, 0, 0, 0}; });
    const auto node = [&](int i0, int i1, int i2) { return size_t((i0 * 17 + i1) * 17 + i2) * 4; };
    for (size_t c = 0; c < 3; ++c) {
        grid.entries[node(6, 12, 3) + c] = 10;
        grid.entries[node(6, 13, 3) + c] = 50;
        grid.entries[node(7, 13, 3) + c] = 90;
        grid.entries[node(7, 13, 4) + c] = 130;
    }
    EXPECT_EQ(InterpolateGrid(grid, {100, 200, 50, 0}, 8), (Pixel{45, 45, 45, 0}));
}

// A grid holding each node's own 8-bit input value reproduces every input below the last cell;
// inside the last cell (240..254 over 15 values, 16 fraction steps) it truncates, and 255 lands
// on the last node.
TEST(InterpolateGrid, IdentityGridShowsTheNarrowLastCell) {
    const GridTable grid = SampleGrid(17, 3, 4, 1, 8, [](const Pixel& v) {
        return Pixel{v[0], v[1], v[2], 0};
    });
    for (uint16_t v = 0; v < 256; ++v) {
        const uint16_t want = v < 240 ? v : v == 255 ? 255 : uint16_t(240 + 15 * (v - 240) / 16);
        EXPECT_EQ(InterpolateGrid(grid, {v, 0, 255, 0}, 8), (Pixel{want, 0, 255, 0})) << v;
    }
}

// Every node value gives that node's entries exactly, for both input widths and both grid
// sizes; a 3-output grid leaves channel 3 at 0.
TEST(InterpolateGrid, NodesGiveTheirEntriesExactly) {
    std::mt19937 rng(7);
    for (int g : {17, 33}) {
        for (int bits : {8, 16}) {
            for (int outputs : {3, 4}) {
                const int entryBytes = bits == 8 ? 1 : 2;
                const GridTable grid =
                    SampleGrid(g, 3, outputs, entryBytes, bits, [&](const Pixel&) {
                        const uint32_t mask = entryBytes == 1 ? 0xFF : 0xFFFF;
                        return Pixel{uint16_t(rng() & mask), uint16_t(rng() & mask),
                                     uint16_t(rng() & mask), uint16_t(rng() & mask)};
                    });
                for (int trial = 0; trial < 200; ++trial) {
                    const int i[3] = {int(rng() % g), int(rng() % g), int(rng() % g)};
                    const size_t node = size_t((i[0] * g + i[1]) * g + i[2]);
                    const Pixel in{uint16_t(NodeValue(g, i[0], bits)),
                                   uint16_t(NodeValue(g, i[1], bits)),
                                   uint16_t(NodeValue(g, i[2], bits)), 0};
                    const Pixel out = InterpolateGrid(grid, in, bits);
                    for (int c = 0; c < 4; ++c) {
                        const uint16_t want = c < outputs ? grid.Entry(node, c) : 0;
                        ASSERT_EQ(out[size_t(c)], want) << g << " points " << bits << "-bit";
                    }
                }
            }
        }
    }
}

TEST(VertexOffsets, MatchTheGridStrides) {
    const std::array<int32_t, 15> offsets = VertexOffsetsFor(17, 3);
    const int32_t want[7] = {1156, 68, 1224, 4, 1160, 72, 1228};
    for (size_t k = 0; k < 7; ++k) {
        EXPECT_EQ(offsets[k], want[k]) << k;
    }
    EXPECT_EQ(VertexOffsetsFor(33, 3)[6], 4 * (33 * 33 + 33 + 1));
}

}  // namespace
}  // namespace veldrina::tools
