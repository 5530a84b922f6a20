// The generators: even spread of thresholds, the known ordered-dither matrix, blue noise that
// keeps its dots apart, clustered dots that form one cluster per cell.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "threshold_matrix.h"

namespace veldrina::screens {
namespace {

// Every threshold level holds N / 256 cells, or floor/ceil of it when N is not a multiple of 256.
void ExpectEvenSpread(const ThresholdMatrix& m, const std::string& what) {
    std::array<uint64_t, 256> histogram{};
    for (uint8_t t : m.cells) ++histogram[t];
    const uint64_t n = m.cells.size();
    for (uint64_t level = 0; level < 256; ++level) {
        const uint64_t lowest = (level * n + 255) / 256;  // first rank at this level
        const uint64_t next = ((level + 1) * n + 255) / 256;
        EXPECT_EQ(histogram[level], next - lowest) << what << " level " << level;
    }
}

// Dots of a flat value v under the direct rule (a dot where v > threshold).
std::vector<uint8_t> DotsAt(const ThresholdMatrix& m, int v) {
    std::vector<uint8_t> dots(m.cells.size());
    for (size_t i = 0; i < dots.size(); ++i) dots[i] = v > m.cells[i] ? 1 : 0;
    return dots;
}

TEST(Generators, EveryKindSpreadsItsThresholdsEvenly) {
    ExpectEvenSpread(MakeBayer(8), "bayer 8");
    ExpectEvenSpread(MakeBayer(16), "bayer 16");
    ExpectEvenSpread(MakeBlueNoise(64, 1), "blue noise 64");
    ExpectEvenSpread(MakeBlueNoise(20, 1), "blue noise 20");
    const MatrixSet cluster = MakeClusterSet();
    for (size_t p = 0; p < 4; ++p) ExpectEvenSpread(cluster.planes[p], "cluster plane " + std::to_string(p));
}

TEST(Generators, OrderedDitherIsTheRecursiveMatrix) {
    const int expected[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    const ThresholdMatrix m = MakeBayer(4);
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(m.At(x, y), expected[y][x] * 16) << x << "," << y;
    }
    // The 8 x 8 matrix refines it: its even cells, taken every other row and column, keep the
    // 4 x 4 order.
    const ThresholdMatrix m8 = MakeBayer(8);
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(m8.At(2 * x, 2 * y), expected[y][x] * 4);
    }
    EXPECT_THROW(MakeBayer(12), std::invalid_argument);
}

// Smallest squared toroidal distance between two dots of a pattern.
int64_t MinDistance2(const std::vector<uint8_t>& dots, int side) {
    std::vector<std::pair<int, int>> points;
    for (int i = 0; i < side * side; ++i) {
        if (dots[i]) points.push_back({i % side, i / side});
    }
    int64_t best = INT64_MAX;
    for (size_t i = 0; i < points.size(); ++i) {
        for (size_t j = i + 1; j < points.size(); ++j) {
            int dx = std::abs(points[i].first - points[j].first);
            int dy = std::abs(points[i].second - points[j].second);
            dx = std::min(dx, side - dx);
            dy = std::min(dy, side - dy);
            best = std::min<int64_t>(best, dx * dx + dy * dy);
        }
    }
    return best;
}

TEST(Generators, BlueNoiseIsDeterministicAndKeepsSparseDotsApart) {
    const ThresholdMatrix a = MakeBlueNoise(64, 7);
    EXPECT_EQ(a.cells, MakeBlueNoise(64, 7).cells);
    EXPECT_NE(a.cells, MakeBlueNoise(64, 8).cells);
    // Up to 1/8 coverage no dot touches another along a row or column; at 1/4 fewer than 40 %
    // do, where randomly placed dots would touch in about 68 % of cases (1 - 0.75^4).
    EXPECT_GE(MinDistance2(DotsAt(a, 16), 64), 4);
    EXPECT_GE(MinDistance2(DotsAt(a, 32), 64), 2);
    const std::vector<uint8_t> quarter = DotsAt(a, 64);
    int dots = 0, touching = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            if (!quarter[y * 64 + x]) continue;
            ++dots;
            touching += quarter[y * 64 + (x + 1) % 64] | quarter[y * 64 + (x + 63) % 64] |
                        quarter[((y + 1) % 64) * 64 + x] | quarter[((y + 63) % 64) * 64 + x];
        }
    }
    EXPECT_EQ(dots, 1024);
    EXPECT_LT(touching, dots * 40 / 100);
    // No clumps at mid tone: every 8 x 8 window of the 50 % pattern holds 32 +- 8 dots.
    const std::vector<uint8_t> half = DotsAt(a, 128);
    for (int wy = 0; wy < 64; wy += 8) {
        for (int wx = 0; wx < 64; wx += 8) {
            int count = 0;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) count += half[(wy + y) * 64 + wx + x];
            EXPECT_NEAR(count, 32, 8) << "window " << wx << "," << wy;
        }
    }
}

TEST(Generators, BlueNoiseSetGivesEveryInkItsOwnPattern) {
    const MatrixSet set = MakeBlueNoiseSet();
    for (size_t p = 0; p < 4; ++p) {
        EXPECT_EQ(set.planes[p].width, 64u);
        for (size_t q = p + 1; q < 4; ++q) EXPECT_NE(set.planes[p].cells, set.planes[q].cells);
    }
}

// Connected groups of dots on the torus (4-neighbourhood).
int CountClusters(const std::vector<uint8_t>& dots, int side) {
    std::vector<int> label(dots.size(), 0);
    int clusters = 0;
    for (int start = 0; start < side * side; ++start) {
        if (!dots[start] || label[start]) continue;
        ++clusters;
        std::vector<int> stack{start};
        label[start] = clusters;
        while (!stack.empty()) {
            const int i = stack.back();
            stack.pop_back();
            const int x = i % side, y = i / side;
            const int next[4] = {y * side + (x + 1) % side, y * side + (x + side - 1) % side,
                                 ((y + 1) % side) * side + x, ((y + side - 1) % side) * side + x};
            for (int n : next) {
                if (dots[n] && !label[n]) {
                    label[n] = clusters;
                    stack.push_back(n);
                }
            }
        }
    }
    return clusters;
}

TEST(Generators, ClusteredDotsGrowOneDotPerCell) {
    struct Case {
        int a, b;
        int side;   // tile side: (a^2 + b^2) / gcd(a, b), repeated to reach 48
        int cells;  // screen cells in the tile: side^2 / (a^2 + b^2)
    };
    const Case cases[] = {{7, 2, 53, 53}, {2, 7, 53, 53}, {7, 0, 49, 49}, {5, 5, 50, 50}};
    for (const Case& c : cases) {
        const ThresholdMatrix m = MakeClusteredDot(c.a, c.b, 48);
        ASSERT_EQ(m.width, static_cast<uint32_t>(c.side)) << c.a << "," << c.b;
        ASSERT_EQ(m.height, m.width);
        // From light tones to well past half coverage every cell holds one connected dot.
        for (int v : {26, 64, 100}) {
            EXPECT_EQ(CountClusters(DotsAt(m, v), c.side), c.cells)
                << "vector " << c.a << "," << c.b << " value " << v;
        }
    }
    EXPECT_THROW(MakeClusteredDot(0, 0, 8), std::invalid_argument);
}

TEST(Generators, NamedSetsAndUnknownName) {
    EXPECT_EQ(MakeNamedSet("bayer").planes[0].width, 16u);
    EXPECT_EQ(MakeNamedSet("bayer8").planes[3].width, 8u);
    EXPECT_EQ(MakeNamedSet("cluster").planes[0].width, 53u);
    EXPECT_THROW(MakeNamedSet("fm"), std::runtime_error);
}

}  // namespace
}  // namespace veldrina::screens
