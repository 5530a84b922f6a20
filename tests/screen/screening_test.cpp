#include "screen/screening.h"

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace veldrina {
namespace {

// A matrix set that owns its four matrices. Cell (x, y) of plane p is logical[p][y * w + x];
// the rows are stored in `storage`, top down or bottom up.
struct Matrices {
    ThresholdMatrixSet set{};
    std::array<std::vector<uint8_t>, 4> logical;
    std::array<std::vector<uint8_t>, 4> storage;

    // Rows stored top down (stride = width) or bottom up (base at the last stored row, stride
    // = -width), which must tile identically.
    void SetPlane(int p, uint32_t w, uint32_t h, uint32_t xStart, uint32_t yStart,
                  std::vector<uint8_t> values, bool bottomUp = false) {
        ThresholdPlane& plane = set.planes[p];
        logical[p] = values;
        plane.width = w;
        plane.height = h;
        plane.xStart = xStart;
        plane.yStart = yStart;
        if (!bottomUp) {
            storage[p] = std::move(values);
            plane.stride = static_cast<int32_t>(w);
            plane.base = storage[p].data();
            return;
        }
        storage[p].assign(values.size(), 0);
        for (uint32_t y = 0; y < h; ++y) {
            std::memcpy(&storage[p][(h - 1 - y) * w], &values[y * w], w);
        }
        plane.stride = -static_cast<int32_t>(w);
        plane.base = storage[p].data() + (h - 1) * w;
    }

    void SetAll(uint32_t w, uint32_t h, uint32_t xStart, uint32_t yStart,
                const std::vector<uint8_t>& values) {
        for (int p = 0; p < 4; ++p) {
            SetPlane(p, w, h, xStart, yStart, values);
        }
    }
};

std::vector<uint8_t> Row(std::initializer_list<int> values) {
    std::vector<uint8_t> row;
    for (int v : values) {
        row.push_back(static_cast<uint8_t>(v));
    }
    return row;
}

// Screens `rows` rows, each a copy of `row`, and returns them.
std::vector<std::vector<uint8_t>> ScreenRows(const Matrices& m, const std::vector<uint8_t>& row,
                                             int rows, ScreenRule rule) {
    ScreenCursor cursor;
    StartScreening(&m.set, &cursor);
    std::vector<std::vector<uint8_t>> out;
    for (int r = 0; r < rows; ++r) {
        std::vector<uint8_t> pixels = row;
        ScreenRow(pixels.data(), static_cast<int32_t>(pixels.size() / 4), &m.set, &cursor, rule);
        out.push_back(pixels);
    }
    return out;
}

TEST(ValidateMatrixSet, AcceptsStartsInsideEveryPlaneAndRefusesOneOutside) {
    Matrices m;
    m.SetAll(4, 3, 3, 2, std::vector<uint8_t>(12, 0));
    EXPECT_TRUE(ValidateMatrixSet(&m.set));
    for (int p = 0; p < 4; ++p) {
        Matrices bad = m;
        bad.set.planes[p].xStart = 4;  // equal to width
        EXPECT_FALSE(ValidateMatrixSet(&bad.set)) << "xStart, plane " << p;
        bad = m;
        bad.set.planes[p].yStart = 3;  // equal to height
        EXPECT_FALSE(ValidateMatrixSet(&bad.set)) << "yStart, plane " << p;
        bad = m;
        bad.set.planes[p].width = 0;
        bad.set.planes[p].xStart = 0;
        EXPECT_FALSE(ValidateMatrixSet(&bad.set)) << "empty plane " << p;
        EXPECT_FALSE(ValidateMatrixPlane(bad.set.planes[p]));
    }
    // The comparisons are unsigned: a start that would be negative as a signed value is huge.
    m.set.planes[2].xStart = 0xFFFFFFFFu;
    EXPECT_FALSE(ValidateMatrixSet(&m.set));
}

TEST(ScreenRow, OneCellMatrixIsAFixedThresholdForEveryByte) {
    Matrices m;
    m.SetAll(1, 1, 0, 0, Row({100}));
    const std::vector<uint8_t> row = Row({100, 101, 0, 255, 255, 99, 101, 100});
    for (const auto& screened : ScreenRows(m, row, 3, ScreenRule::kDirect)) {
        EXPECT_EQ(screened, Row({0, 255, 0, 255, 255, 0, 255, 0}));
    }
}

TEST(ScreenRow, ComparisonBoundariesOfBothRules) {
    // Plane p of the 1 x 1 matrices holds thresholds 0, 1, 254, 255.
    Matrices m;
    const std::array<int, 4> thresholds = {0, 1, 254, 255};
    for (int p = 0; p < 4; ++p) {
        m.SetPlane(p, 1, 1, 0, 0, Row({thresholds[p]}));
    }
    struct Case {
        ScreenRule rule;
        std::array<int, 4> value;
        std::array<int, 4> dots;
    };
    const Case cases[] = {
        // direct: v = T no dot, v = T + 1 a dot; a threshold of 255 never prints
        {ScreenRule::kDirect, {0, 1, 254, 255}, {0, 0, 0, 0}},
        {ScreenRule::kDirect, {1, 2, 255, 255}, {255, 255, 255, 0}},
        // inverted: v = 255 - T no dot, v = 256 - T a dot; a threshold of 0 never prints
        {ScreenRule::kInverted, {255, 254, 1, 0}, {0, 0, 0, 0}},
        {ScreenRule::kInverted, {255, 255, 2, 1}, {0, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> pixel(c.value.begin(), c.value.end());
        std::vector<uint8_t> want(c.dots.begin(), c.dots.end());
        EXPECT_EQ(ScreenRows(m, pixel, 1, c.rule)[0], want)
            << "rule " << static_cast<int>(c.rule) << " value " << c.value[0];
    }
}

TEST(ScreenRow, ColumnsStartAtXStartOnEveryRowAndWrapAtTheWidth) {
    // Thresholds 10, 20, 30, 40 across the row; xStart 3: pixel 0 uses column 3, pixel 1 column 0.
    Matrices m;
    m.SetAll(4, 1, 3, 0, Row({10, 20, 30, 40}));
    // Six pixels of value 25 in every byte: columns 3, 0, 1, 2, 3, 0 -> no, dot, dot, no, no, dot.
    const std::vector<uint8_t> row(6 * 4, 25);
    for (const auto& screened : ScreenRows(m, row, 2, ScreenRule::kDirect)) {
        const int want[6] = {0, 255, 255, 0, 0, 255};
        for (int i = 0; i < 6; ++i) {
            for (int p = 0; p < 4; ++p) {
                EXPECT_EQ(screened[4 * i + p], want[i]) << "pixel " << i << " plane " << p;
            }
        }
    }
}

TEST(ScreenRow, RowsStartAtYStartAndWrapToRowZeroForEveryStrideDirection) {
    // A 1 x 3 matrix whose rows hold thresholds 10, 20, 30, started at its last row: the rows
    // used are 2, 0, 1, 2, 0. A value of 15 gets a dot from row 0 only; 25 from rows 0 and 1.
    // Plane 0 is stored top down, plane 1 bottom up, plane 2 has a zero stride (row 0 only),
    // plane 3 starts at row 0.
    Matrices m;
    m.SetPlane(0, 1, 3, 0, 2, Row({10, 20, 30}));
    m.SetPlane(1, 1, 3, 0, 2, Row({10, 20, 30}), /*bottomUp=*/true);
    m.SetPlane(2, 1, 3, 0, 2, Row({10, 20, 30}));
    m.set.planes[2].stride = 0;
    m.SetPlane(3, 1, 3, 0, 0, Row({10, 20, 30}));
    const auto screened = ScreenRows(m, Row({15, 25, 25, 25}), 5, ScreenRule::kDirect);
    const int want[5][4] = {{0, 0, 255, 255},
                            {255, 255, 255, 255},
                            {0, 255, 255, 0},
                            {0, 0, 255, 255},
                            {255, 255, 255, 255}};
    for (int r = 0; r < 5; ++r) {
        for (int p = 0; p < 4; ++p) {
            EXPECT_EQ(screened[r][p], want[r][p]) << "row " << r << " plane " << p;
        }
    }
}

TEST(ScreenRow, MatchesTheTilingDefinitionOnRandomMatrices) {
    std::mt19937 rng(7);
    auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    for (int trial = 0; trial < 200; ++trial) {
        Matrices m;
        for (int p = 0; p < 4; ++p) {
            const uint32_t w = 1 + pick(9);
            const uint32_t h = 1 + pick(7);
            std::vector<uint8_t> values(w * h);
            for (auto& v : values) {
                v = static_cast<uint8_t>(rng());
            }
            m.SetPlane(p, w, h, pick(w), pick(h), values, /*bottomUp=*/(rng() & 1) != 0);
        }
        const ScreenRule rule = (trial & 1) ? ScreenRule::kInverted : ScreenRule::kDirect;
        const int pixels = static_cast<int>(pick(30));
        const int rows = 1 + static_cast<int>(pick(12));
        ScreenCursor cursor;
        StartScreening(&m.set, &cursor);
        for (int r = 0; r < rows; ++r) {
            std::vector<uint8_t> row(4 * static_cast<size_t>(pixels));
            for (auto& v : row) {
                v = static_cast<uint8_t>(rng());
            }
            std::vector<uint8_t> screened = row;
            ScreenRow(screened.data(), pixels, &m.set, &cursor, rule);
            for (int i = 0; i < pixels; ++i) {
                for (int p = 0; p < 4; ++p) {
                    const ThresholdPlane& plane = m.set.planes[p];
                    const uint32_t x = (plane.xStart + static_cast<uint32_t>(i)) % plane.width;
                    const uint32_t y = (plane.yStart + static_cast<uint32_t>(r)) % plane.height;
                    const int t = m.logical[p][y * plane.width + x];
                    const int v = row[4 * i + p];
                    const bool dot = rule == ScreenRule::kDirect ? v > t : v > 255 - t;
                    ASSERT_EQ(screened[4 * i + p], dot ? 0xFF : 0x00)
                        << "trial " << trial << " row " << r << " pixel " << i << " plane " << p;
                }
            }
        }
    }
}

TEST(ScreenRow, EmptyRowStillAdvancesToTheNextMatrixRow) {
    Matrices m;
    m.SetAll(1, 2, 0, 0, Row({0, 255}));
    ScreenCursor cursor;
    StartScreening(&m.set, &cursor);
    ScreenRow(nullptr, 0, &m.set, &cursor, ScreenRule::kDirect);
    std::vector<uint8_t> pixel = Row({200, 200, 200, 200});
    ScreenRow(pixel.data(), 1, &m.set, &cursor, ScreenRule::kDirect);
    EXPECT_EQ(pixel, Row({0, 0, 0, 0}));  // row 1: threshold 255
}

TEST(PolarityReadings, EachEntryPointFamilyReadsThePolarityWordItsOwnWay) {
    struct Case {
        uint32_t polarity;
        ScreenRule bitmap, stretch, scaling;
    };
    const Case cases[] = {
        {0, ScreenRule::kInverted, ScreenRule::kInverted, ScreenRule::kDirect},
        {1, ScreenRule::kDirect, ScreenRule::kDirect, ScreenRule::kDirect},
        {2, ScreenRule::kDirect, ScreenRule::kInverted, ScreenRule::kDirect},
        {0x80000000u, ScreenRule::kDirect, ScreenRule::kInverted, ScreenRule::kDirect},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RuleForBitmapToBinary(c.polarity), c.bitmap) << c.polarity;
        EXPECT_EQ(RuleForStretch(c.polarity), c.stretch) << c.polarity;
        EXPECT_EQ(RuleForScaling(c.polarity), c.scaling) << c.polarity;
    }
}

}  // namespace
}  // namespace veldrina
