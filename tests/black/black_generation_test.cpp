// Black generation, under-colour removal, ink limit and output curves.
#include "black/black_generation.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "reference_pipeline.h"

namespace {

using veldrina::BlackGenParams;
using Row = std::vector<uint8_t>;

// The tables of one black-generation block, owned by the test.
struct Tables {
    std::array<std::array<uint8_t, 256>, 4> curves{};
    std::array<uint8_t, 512> blackTable{};
    std::array<uint8_t, 512> inkLimitTable{};

    Tables() {
        for (auto& curve : curves) {
            for (int i = 0; i < 256; ++i) {
                curve[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
            }
        }
        for (int i = 0; i < 256; ++i) {
            SetInkLimit(i, 0xFFFF);
        }
    }
    void SetBlack(int m, uint8_t neutral, uint8_t saturated) {
        const uint16_t v = static_cast<uint16_t>(neutral << 8 | saturated);
        std::memcpy(&blackTable[static_cast<size_t>(2 * m)], &v, 2);
    }
    void SetInkLimit(int k, uint16_t v) {
        std::memcpy(&inkLimitTable[static_cast<size_t>(2 * k)], &v, 2);
    }
    BlackGenParams Params(uint32_t flags) const {
        return {curves[0].data(),
                curves[1].data(),
                curves[2].data(),
                curves[3].data(),
                blackTable.data(),
                inkLimitTable.data(),
                flags};
    }
};

TEST(Reciprocal, Table) {
    EXPECT_EQ(veldrina::Reciprocal(0), 0xFFFF);
    EXPECT_EQ(veldrina::Reciprocal(1), 0xFFFF);
    EXPECT_EQ(veldrina::Reciprocal(2), 32768);
    EXPECT_EQ(veldrina::Reciprocal(3), 21845);
    EXPECT_EQ(veldrina::Reciprocal(205), 320);
    EXPECT_EQ(veldrina::Reciprocal(255), 257);
    for (uint32_t n = 2; n < 256; ++n) {
        // floor(65536 / n + 1/2), checked as 2 x 65536 / n rounded down, halved, rounded up
        EXPECT_EQ(veldrina::Reciprocal(n), (2 * 65536 / n + 1) / 2) << n;
    }
}

TEST(ComputeBlack, InterpolatesBetweenNeutralAndSaturated) {
    Tables t;
    t.SetBlack(50, 200, 100);
    t.SetBlack(255, 250, 1);
    t.SetBlack(254, 240, 30);
    t.SetBlack(0, 90, 10);
    const BlackGenParams p = t.Params(0);
    EXPECT_EQ(veldrina::ComputeBlack(200, 100, 50, &p), 126);  // 100 + (100 x 55 x 320 >> 16)
    EXPECT_EQ(veldrina::ComputeBlack(50, 50, 50, &p), 200);    // neutral: hi
    EXPECT_EQ(veldrina::ComputeBlack(255, 50, 50, &p), 100);   // saturated: lo
    EXPECT_EQ(veldrina::ComputeBlack(255, 255, 255, &p), 250);
    EXPECT_EQ(veldrina::ComputeBlack(254, 254, 254, &p), 240);  // n = 1, mx 254: hi
    EXPECT_EQ(veldrina::ComputeBlack(254, 255, 254, &p), 30);   // n = 1, mx 255: lo
    EXPECT_EQ(veldrina::ComputeBlack(255, 128, 0, &p), 10);
    // hi below lo: the difference wraps modulo 256 and so does the result.
    t.SetBlack(50, 10, 20);
    const BlackGenParams q = t.Params(0);
    // d = 246, a = 205 (mx 50): (246 x 205 x 320) >> 16 = 246, K = (20 + 246) mod 256 = 10.
    EXPECT_EQ(veldrina::ComputeBlack(50, 50, 50, &q), 10);
}

TEST(RemoveUnderColor, Examples) {
    struct Case {
        uint8_t in[3];
        uint8_t out[3];
    };
    const Case cases[] = {
        {{200, 100, 50}, {187, 86, 37}}, {{50, 200, 100}, {37, 187, 86}},
        {{100, 100, 100}, {0, 0, 0}},    {{255, 128, 0}, {255, 128, 0}},
        {{255, 255, 255}, {0, 0, 0}},    {{255, 254, 254}, {255, 254, 254}},
        {{254, 254, 254}, {0, 0, 0}},    {{200, 200, 50}, {187, 187, 37}},
        {{51, 50, 50}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        uint8_t v[3] = {c.in[0], c.in[1], c.in[2]};
        veldrina::RemoveUnderColor(v[0], v[1], v[2]);
        EXPECT_EQ(Row(v, v + 3), Row(c.out, c.out + 3))
            << int{c.in[0]} << "," << int{c.in[1]} << "," << int{c.in[2]};
    }
}

TEST(RemoveUnderColor, KeepsDifferencesAndNeverLeavesTheByteRange) {
    for (int lo = 0; lo < 256; lo += 5) {
        for (int hi = lo; hi < 256; hi += 7) {
            for (int mid = lo; mid <= hi; mid += 11) {
                uint8_t c = static_cast<uint8_t>(hi), m = static_cast<uint8_t>(mid),
                        y = static_cast<uint8_t>(lo);
                veldrina::RemoveUnderColor(c, m, y);
                ASSERT_GE(c, m);
                ASSERT_GE(m, y);
                // The largest channel keeps its distance to the smallest within rounding.
                if (lo < 254) {
                    EXPECT_NEAR(c - y, hi - lo, 1) << hi << "," << mid << "," << lo;
                }
            }
        }
    }
}

TEST(LimitInk, LowersCmyByFiveSixteenthsOfTheExcessOnce) {
    Tables t;
    t.SetInkLimit(100, 700);  // limit 600 at K 100
    t.SetInkLimit(5, 3);      // an entry below K never limits
    const BlackGenParams p = t.Params(0);
    uint8_t c = 250, m = 250, y = 200;  // sum 700: r = 6 + 25 = 31
    veldrina::LimitInk(c, m, y, 100, &p);
    EXPECT_EQ(Row({c, m, y}), Row({219, 219, 169}));

    c = 250, m = 20, y = 200;
    veldrina::LimitInk(c, m, y, 100, &p);  // sum 470: within the limit
    EXPECT_EQ(Row({c, m, y}), Row({250, 20, 200}));

    c = 255, m = 255, y = 255;
    veldrina::LimitInk(c, m, y, 5, &p);  // (3 - 5) mod 65536 is far above any sum
    EXPECT_EQ(Row({c, m, y}), Row({255, 255, 255}));

    t.SetInkLimit(0, 0);  // limit 0: r = 765 >> 4 + 765 >> 2 = 47 + 191 = 238
    const BlackGenParams z = t.Params(0);
    c = 255, m = 255, y = 255;
    veldrina::LimitInk(c, m, y, 0, &z);
    EXPECT_EQ(Row({c, m, y}), Row({17, 17, 17}));
    c = 255, m = 100, y = 238;  // sum 593: r = 37 + 148 = 185, and a channel below r becomes 0
    veldrina::LimitInk(c, m, y, 0, &z);
    EXPECT_EQ(Row({c, m, y}), Row({70, 0, 53}));
}

Row Convert(const Tables& t, uint32_t flags, Row row) {
    const BlackGenParams p = t.Params(flags);
    EXPECT_EQ(veldrina::GenerateBlack(row.data(), nullptr, nullptr, nullptr, 0,
                                      static_cast<int32_t>(row.size() / 4), &p),
              0);
    return row;
}

TEST(BlackGenPixel, SolidBlackRules) {
    Tables t;
    t.curves[3][255] = 250;  // curves always apply, forced black included
    EXPECT_EQ(Convert(t, 0x8, {255, 255, 255, 0}), (Row{0, 0, 0, 250}));
    EXPECT_EQ(Convert(t, 0x8, {255, 255, 255, 10}), (Row{255, 255, 255, 10}));
    EXPECT_EQ(Convert(t, 0xC, {10, 20, 30, 255}), (Row{10, 20, 30, 250}));  // rule B not asked
    EXPECT_EQ(Convert(t, 0x4, {10, 20, 30, 255}), (Row{0, 0, 0, 250}));
    EXPECT_EQ(Convert(t, 0x4, {255, 255, 255, 7}), (Row{0, 0, 0, 250}));
    EXPECT_EQ(Convert(t, 0x0, {255, 255, 255, 0}), (Row{255, 255, 255, 0}));
}

TEST(BlackGenPixel, GenerationThenRemovalThenLimitThenCurves) {
    Tables t;
    t.SetBlack(255, 240, 0);
    t.SetBlack(0, 0, 33);
    t.SetBlack(100, 180, 50);
    EXPECT_EQ(Convert(t, 0x2, {255, 255, 255, 0}), (Row{255, 255, 255, 240}));
    EXPECT_EQ(Convert(t, 0x2, {255, 128, 0, 99}), (Row{255, 128, 0, 33}));
    EXPECT_EQ(Convert(t, 0x3, {100, 100, 100, 0}), (Row{0, 0, 0, 180}));
    EXPECT_EQ(Convert(t, 0x1, {200, 100, 50, 9}), (Row{187, 86, 37, 9}));

    t.SetInkLimit(180, 180 + 10);  // limit 10 after K
    for (auto& curve : t.curves) {
        curve[0] = 1;
    }
    // K 180 from the table, gray removed, nothing left to limit, curves map 0 to 1.
    EXPECT_EQ(Convert(t, 0x3, {100, 100, 100, 0}), (Row{1, 1, 1, 180}));
}

TEST(BlackGenPixel, FlagsZeroAndIdentityCurvesChangeOnlyWhatTheLimitCaps) {
    Tables t;
    t.SetInkLimit(0, 300);
    EXPECT_EQ(Convert(t, 0, {100, 100, 100, 0}), (Row{100, 100, 100, 0}));
    EXPECT_EQ(Convert(t, 0, {100, 100, 116, 0}), (Row{95, 95, 111, 0}));  // r = 1 + 4
}

TEST(GenerateBlack, LayoutsAndCounts) {
    Tables t;
    const BlackGenParams p = t.Params(0x4);
    uint8_t px[4] = {1, 2, 3, 255};
    EXPECT_EQ(veldrina::GenerateBlack(px, nullptr, nullptr, nullptr, 2, 1, &p), -2);
    EXPECT_EQ(veldrina::GenerateBlack(px, nullptr, nullptr, nullptr, 0, 0, &p), 0);
    EXPECT_EQ(veldrina::GenerateBlack(px, nullptr, nullptr, nullptr, 0, -3, &p), 0);
    EXPECT_EQ(Row(px, px + 4), (Row{1, 2, 3, 255}));

    uint8_t c[2] = {1, 255}, m[2] = {2, 255}, y[2] = {3, 255}, k[2] = {255, 0};
    EXPECT_EQ(veldrina::GenerateBlack(c, m, y, k, 1, 2, &p), 0);
    EXPECT_EQ(Row({c[0], m[0], y[0], k[0], c[1], m[1], y[1], k[1]}),
              (Row{0, 0, 0, 255, 0, 0, 0, 255}));
}

// The planar and interleaved arrangements, the repeated-pixel shortcut (single repeats and runs
// of every length, white among them) and the shorter procedure without generation and removal
// all give what the per-pixel procedure gives.
TEST(GenerateBlack, EveryPathAgreesWithThePerPixelProcedure) {
    Tables t;
    std::mt19937 rng(7);
    for (int i = 0; i < 256; ++i) {
        t.SetBlack(i, static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()));
        t.SetInkLimit(i, static_cast<uint16_t>(200 + rng() % 800));
        for (auto& curve : t.curves) {
            curve[static_cast<size_t>(i)] = static_cast<uint8_t>(rng());
        }
    }
    const int n = 600;
    Row row(4 * n);
    for (int i = 0; i < n;) {
        // Runs of 1 to 3 in the first half, 1 to 24 after it; a fifth of them white (all zero).
        int run = 1 + static_cast<int>(rng() % (i < n / 2 ? 3 : 24));
        const bool white = rng() % 5 == 0;
        uint8_t v[4];
        for (auto& b : v) {
            b = white ? 0 : static_cast<uint8_t>(rng() % 4 == 0 ? 255 : rng());
        }
        for (; run > 0 && i < n; --run, ++i) {
            std::copy(v, v + 4, &row[static_cast<size_t>(4 * i)]);
        }
    }
    for (uint32_t flags = 0; flags < 16; ++flags) {
        const BlackGenParams p = t.Params(flags);
        Row expected = row;
        for (int i = 0; i < n; ++i) {
            uint8_t* q = &expected[static_cast<size_t>(4 * i)];
            EXPECT_EQ(veldrina::BlackGenPixel(q[0], q[1], q[2], q[3], &p), 0);
        }
        EXPECT_EQ(Convert(t, flags, row), expected) << "flags " << flags;
        // Every short width, so that a row ends at each place within a run.
        for (size_t width = 1; width <= 24; ++width) {
            const size_t from = 4 * (n - 30);
            const Row part(row.begin() + from, row.begin() + from + 4 * width);
            EXPECT_EQ(Convert(t, flags, part),
                      Row(expected.begin() + from, expected.begin() + from + 4 * width))
                << "flags " << flags << ", width " << width;
        }

        Row planes[4];
        for (int ch = 0; ch < 4; ++ch) {
            for (int i = 0; i < n; ++i) {
                planes[ch].push_back(row[static_cast<size_t>(4 * i + ch)]);
            }
        }
        EXPECT_EQ(veldrina::GenerateBlack(planes[0].data(), planes[1].data(), planes[2].data(),
                                          planes[3].data(), 1, n, &p),
                  0);
        for (int i = 0; i < n; ++i) {
            for (int ch = 0; ch < 4; ++ch) {
                ASSERT_EQ(planes[ch][static_cast<size_t>(i)],
                          expected[static_cast<size_t>(4 * i + ch)]);
            }
        }
    }
}

// The shortcut compares inputs, not outputs: a pixel equal to the one two places back is
// computed again, and an input equal to its neighbour's output is not mistaken for a repeat.
TEST(GenerateBlack, RepeatsAreJudgedOnInputs) {
    Tables t;
    t.curves[0][10] = 20;
    t.curves[0][20] = 30;
    EXPECT_EQ(Convert(t, 0, {10, 0, 0, 0, 20, 0, 0, 0, 10, 0, 0, 0, 10, 0, 0, 0}),
              (Row{20, 0, 0, 0, 30, 0, 0, 0, 20, 0, 0, 0, 20, 0, 0, 0}));
}

// Removal on every pair of smallest and largest value, with the middle value at both ends,
// beside them and between, in every channel order: the one formula for all three channels gives
// what the rank-by-rank procedure gives, for neutral colours (d = 0), d = 1, lo = 254 and 255.
TEST(RemoveUnderColor, EqualsTheReferenceOnEveryLowAndHigh) {
    Tables t;
    const BlackGenParams p = t.Params(0x1);  // removal alone; identity curves, no limit
    Row row;
    for (int lo = 0; lo < 256; ++lo) {
        for (int hi = lo; hi < 256; ++hi) {
            const int mids[] = {lo, lo + 1, (lo + hi) / 2, hi - 1, hi};
            for (int mid : mids) {
                mid = std::clamp(mid, lo, hi);
                const auto l = static_cast<uint8_t>(lo), m = static_cast<uint8_t>(mid),
                           h = static_cast<uint8_t>(hi);
                const uint8_t orders[3][4] = {{h, m, l, 0}, {l, h, m, 0}, {m, l, h, 0}};
                for (const auto& px : orders) {
                    row.insert(row.end(), px, px + 4);
                }
            }
        }
    }
    Row want = row;
    vref::GenerateBlack(want.data(), static_cast<int32_t>(want.size() / 4), &p);
    const Row got = Convert(t, 0x1, row);
    for (size_t i = 0; i < row.size(); i += 4) {
        ASSERT_EQ(Row(got.begin() + i, got.begin() + i + 4),
                  Row(want.begin() + i, want.begin() + i + 4))
            << int{row[i]} << "," << int{row[i + 1]} << "," << int{row[i + 2]};
    }
}

// The greatest total C + M + Y + K that no K of the table limits (what the fast paths test).
int QuietTotalOf(const Tables& t) {
    int quiet = 1 << 20;
    for (int k = 0; k < 256; ++k) {
        uint16_t v;
        std::memcpy(&v, &t.inkLimitTable[static_cast<size_t>(2 * k)], 2);
        quiet = std::min(quiet, ((v - k) & 0xFFFF) + k);
    }
    return quiet;
}

// A pixel whose four bytes add up to `total` (clamped to 0..1020).
std::array<uint8_t, 4> PixelOfTotal(std::mt19937& rng, int total) {
    total = std::clamp(total, 0, 1020);
    std::array<uint8_t, 4> px{};
    int left = total;
    for (int ch = 0; ch < 4; ++ch) {
        const int rest = 255 * (3 - ch);  // what the channels after this one can still take
        const int least = std::max(0, left - rest);
        const int most = std::min(255, left);
        const int v = least + static_cast<int>(rng() % static_cast<uint32_t>(most - least + 1));
        px[static_cast<size_t>(ch)] = static_cast<uint8_t>(v);
        left -= v;
    }
    std::shuffle(px.begin(), px.end(), rng);
    return px;
}

// Rows for the fast paths: white paper, runs of one pixel (of every length up to 40), pixels on
// both sides of the total the ink limit cannot reach, the solid-black inputs and random pixels.
Row FastPathRow(std::mt19937& rng, int pixels, int quiet) {
    Row row;
    while (static_cast<int>(row.size()) < 4 * pixels) {
        std::array<uint8_t, 4> px{};
        switch (rng() % 8) {
            case 0:
            case 1:
                break;  // white: all zero
            case 2:
                px = PixelOfTotal(rng, quiet - 1 + static_cast<int>(rng() % 3));
                break;
            case 3:
                px = PixelOfTotal(rng, 254 + static_cast<int>(rng() % 2));
                break;
            case 4:
                px = rng() % 2 ? std::array<uint8_t, 4>{255, 255, 255, 0}
                               : std::array<uint8_t, 4>{static_cast<uint8_t>(rng()),
                                                        static_cast<uint8_t>(rng()),
                                                        static_cast<uint8_t>(rng()), 255};
                break;
            case 5:
                px = PixelOfTotal(rng, static_cast<int>(rng() % 300));
                break;
            default:
                for (auto& b : px) {
                    b = static_cast<uint8_t>(rng());
                }
        }
        const int run = rng() % 3 == 0 ? 1 + static_cast<int>(rng() % 40) : 1;
        for (int i = 0; i < run; ++i) {
            row.insert(row.end(), px.begin(), px.end());
        }
    }
    row.resize(static_cast<size_t>(4 * pixels));
    return row;
}

// Every flag value over ink-limit tables that pass most pixels through (constant limits of
// several heights, one falling with K, one whose entries lie below K) and ones that limit
// nearly every pixel, with identity curves (where pixels pass through untouched) and with one
// curve that is not; every width up to 40 and a long row: all equal the reference.
TEST(GenerateBlack, FastPathsEqualTheReference) {
    std::mt19937 rng(23);
    Tables base;
    for (int i = 0; i < 256; ++i) {
        base.SetBlack(i, static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()));
    }
    struct Limit {
        const char* name;
        uint16_t (*at)(int k, std::mt19937& rng);
    };
    const Limit limits[] = {
        {"none", [](int, std::mt19937&) -> uint16_t { return 0xFFFF; }},
        {"765", [](int, std::mt19937&) -> uint16_t { return 765; }},
        {"500", [](int, std::mt19937&) -> uint16_t { return 500; }},
        {"120", [](int, std::mt19937&) -> uint16_t { return 120; }},
        {"0", [](int, std::mt19937&) -> uint16_t { return 0; }},
        {"falling", [](int k, std::mt19937&) { return static_cast<uint16_t>(900 - k); }},
        {"below K", [](int k, std::mt19937&) { return static_cast<uint16_t>(k < 9 ? 600 : 3); }},
        {"random", [](int, std::mt19937& r) { return static_cast<uint16_t>(200 + r() % 800); }},
    };
    for (const Limit& limit : limits) {
        Tables t = base;
        for (int k = 0; k < 256; ++k) {
            t.SetInkLimit(k, limit.at(k, rng));
        }
        const int quiet = QuietTotalOf(t);
        for (bool curves : {false, true}) {
            if (curves) {
                t.curves[2][37] = 38;
            }
            for (uint32_t flags = 0; flags < 16; ++flags) {
                const BlackGenParams p = t.Params(flags);
                for (int width = 0; width <= 41; ++width) {
                    const Row row = FastPathRow(rng, width <= 40 ? width : 1000, quiet);
                    Row want = row;
                    vref::GenerateBlack(want.data(), static_cast<int32_t>(want.size() / 4), &p);
                    ASSERT_EQ(Convert(t, flags, row), want)
                        << "limit " << limit.name << ", curves " << curves << ", flags " << flags
                        << ", width " << row.size() / 4;
                }
            }
        }
    }
}

}  // namespace
