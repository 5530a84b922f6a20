// The row binarizers against the reference screening and packing loops: random matrix sets
// (sizes, origins, strides of either sign, zero strides) and random rows (noise, runs, extreme
// values, widths around 4800 and around multiples of the matrix widths), every rule, format and
// bit sense, several rows per call so the matrix rows advance and wrap.
#include "screen/row_binarizer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "differential_inputs.h"
#include "reference_binary.h"

namespace veldrina {
namespace {

constexpr uint8_t kSentinel = 0xA5;

using vdiff::RandomMatrices;

enum class RowKind { kNoise, kRuns, kExtremes };

std::vector<uint8_t> MakeRow(std::mt19937& rng, RowKind kind, int32_t width) {
    std::vector<uint8_t> row(4 * static_cast<size_t>(width));
    size_t i = 0;
    while (i < row.size()) {
        if (kind == RowKind::kNoise) {
            row[i++] = static_cast<uint8_t>(rng());
            continue;
        }
        if (kind == RowKind::kExtremes) {
            const uint8_t values[] = {0, 1, 127, 128, 254, 255};
            row[i++] = values[rng() % std::size(values)];
            continue;
        }
        // Runs of one pixel: white (all zero) most often, as on paper, then solid and random.
        uint8_t pixel[4];
        const uint32_t pick = rng() % 4;
        for (uint8_t& b : pixel) {
            b = pick < 2 ? 0 : pick == 2 ? 255 : static_cast<uint8_t>(rng());
        }
        const size_t run = 1 + rng() % 40;
        for (size_t k = 0; k < run && i < row.size(); ++k, i += 4) {
            std::memcpy(&row[i], pixel, 4);
        }
    }
    return row;
}

size_t RowBytes(PackFormat format, int32_t width) {
    const auto w = static_cast<size_t>(std::max(width, 0));
    return format == PackFormat::kPlanar ? (w + 7) / 8 : (w + 1) / 2;
}

struct Case {
    ScreenRule rule;
    PackFormat format;
    bool inverted;
};

// Runs `rows` rows of `width` pixels through the binarizer and the reference and compares the
// output (with a margin after every plane row), the ink word, the cursor and the pixels.
void Compare(const RandomMatrices& m, std::mt19937& rng, RowKind kind, int32_t width, const Case& c,
             bool screenThenPack) {
    constexpr int kRows = 3;
    const size_t rowBytes = RowBytes(c.format, width);
    const size_t planeSize = c.format == PackFormat::kPlanar ? (rowBytes + 3) * kRows : 0;
    const size_t outBytes =
        c.format == PackFormat::kPlanar ? 4 * planeSize : (rowBytes + 3) * kRows;
    std::vector<uint8_t> got(outBytes, kSentinel);
    std::vector<uint8_t> want(outBytes, kSentinel);
    ScreenCursor gotCursor;
    ScreenCursor wantCursor;
    StartScreening(&m.set, &gotCursor);
    StartScreening(&m.set, &wantCursor);
    uint32_t gotInk = 0;
    uint32_t wantInk = 0;
    const RowBinarizer binarize = screenThenPack
                                      ? SelectScreenThenPack(c.rule, c.format, c.inverted)
                                      : SelectRowBinarizer(c.rule, c.format, c.inverted);
    for (int r = 0; r < kRows; ++r) {
        const std::vector<uint8_t> original = MakeRow(rng, kind, width);
        std::vector<uint8_t> row = original;
        std::vector<uint8_t> gotPixels = original;
        const size_t at = static_cast<size_t>(r) * (rowBytes + 3);
        binarize(gotPixels.data(), width, &m.set, &gotCursor, got.data() + at, planeSize, &gotInk);
        vref::ScreenRow(row.data(), width, &m.set, &wantCursor, c.rule);
        vref::PackRow(row.data(), want.data() + at, width, planeSize, &wantInk,
                      c.format == PackFormat::kPlanar, c.inverted);
        // Screened in place, or not written at all.
        ASSERT_EQ(gotPixels, screenThenPack ? row : original) << "row " << r;
    }
    ASSERT_EQ(got, want);
    ASSERT_EQ(gotInk, wantInk);
    for (int p = 0; p < 4; ++p) {
        ASSERT_EQ(gotCursor.matrixRow[p], wantCursor.matrixRow[p]) << "plane " << p;
        ASSERT_EQ(gotCursor.matrixRowIndex[p], wantCursor.matrixRowIndex[p]) << "plane " << p;
    }
}

const Case kCases[] = {
    {ScreenRule::kDirect, PackFormat::kPlanar, false},
    {ScreenRule::kDirect, PackFormat::kPlanar, true},
    {ScreenRule::kDirect, PackFormat::kPacked, false},
    {ScreenRule::kDirect, PackFormat::kPacked, true},
    {ScreenRule::kInverted, PackFormat::kPlanar, false},
    {ScreenRule::kInverted, PackFormat::kPlanar, true},
    {ScreenRule::kInverted, PackFormat::kPacked, false},
    {ScreenRule::kInverted, PackFormat::kPacked, true},
};

TEST(RowBinarizer, MatchesScreeningThenPackingOnRandomMatricesAndRows) {
    std::mt19937 rng(2026);
    for (int set = 0; set < 60; ++set) {
        const RandomMatrices m(rng);
        // Short rows, partial last bytes, around multiples of each plane's width, around 4800.
        std::vector<int32_t> widths = {0, 1, 2, 7, 8, 9, 15, 16, 17, 31, 33};
        for (const ThresholdPlane& plane : m.set.planes) {
            const auto w = static_cast<int32_t>(plane.width);
            for (int32_t k : {1, 3}) {
                for (int32_t d : {-1, 0, 1}) {
                    widths.push_back(std::max(0, k * w + d));
                }
            }
        }
        widths.push_back(4795 + static_cast<int32_t>(rng() % 11));
        for (int32_t width : widths) {
            const Case& c = kCases[rng() % std::size(kCases)];
            const auto kind = static_cast<RowKind>(rng() % 3);
            SCOPED_TRACE(testing::Message()
                         << "set " << set << " width " << width << " rule "
                         << static_cast<int>(c.rule) << " format " << static_cast<int>(c.format)
                         << " inverted " << c.inverted << " kind " << static_cast<int>(kind));
            Compare(m, rng, kind, width, c, false);
        }
    }
}

TEST(RowBinarizer, EveryVariantOnEveryRowKind) {
    std::mt19937 rng(11);
    for (int set = 0; set < 3; ++set) {
        const RandomMatrices m(rng);
        for (const Case& c : kCases) {
            for (RowKind kind : {RowKind::kNoise, RowKind::kRuns, RowKind::kExtremes}) {
                for (bool screenThenPack : {false, true}) {
                    const int32_t width = 4800 + static_cast<int32_t>(rng() % 9) - 4;
                    SCOPED_TRACE(testing::Message()
                                 << "set " << set << " rule " << static_cast<int>(c.rule)
                                 << " format " << static_cast<int>(c.format) << " inverted "
                                 << c.inverted << " kind " << static_cast<int>(kind)
                                 << " screen then pack " << screenThenPack);
                    Compare(m, rng, kind, width, c, screenThenPack);
                }
            }
        }
    }
}

}  // namespace
}  // namespace veldrina
