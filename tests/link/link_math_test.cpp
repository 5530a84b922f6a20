// Grid addressing, simplex selection and the interpolation kernels.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <random>
#include <vector>

#include "image_builder.h"
#include "link/fraction_weights.h"
#include "link/grid_split.h"
#include "link/interpolation_kernels.h"
#include "link/kernel_params.h"
#include "link/simplex_select.h"
#include "link/simplex_table.h"
#include "link_fixture.h"

namespace veldrina {
namespace {

using linktest::LinkKind;

// The link is value-initialized and gets no grid table or vertex offsets here, so it suits calls
// that need nothing beyond these four fields, such as GetKernelParams and GetKernelFunctions.
CustomLink LinkOf(int gridPoints, int inputs, int outputs, int entryPrecision) {
    CustomLink link{};
    link.gridPoints = gridPoints;
    link.inputChannels = inputs;
    link.outputChannels = outputs;
    link.entryPrecision = entryPrecision;
    return link;
}

// The expected values follow from the grid: g points make g - 1 cells, so log2(g - 1) high bits of
// a channel value pick the cell and the rest form the fraction. For 33 points and 2-byte values, 5
// of 16 bits go to the cell: shift 11, mask 0x7FF, full fraction 0x800, last cell 31.
TEST(KernelParams, TableForBothGridSizesAndWidths) {
    struct Case {
        int gridPoints, width, shift, mask, lastCell, full;
    };
    const Case cases[] = {{17, 1, 4, 15, 15, 16},
                          {33, 1, 3, 7, 31, 8},
                          {17, 2, 12, 0xFFF, 15, 0x1000},
                          {33, 2, 11, 0x7FF, 31, 0x800}};
    for (const Case& c : cases) {
        const CustomLink link = LinkOf(c.gridPoints, 3, 3, 1);
        // No case expects -1, so a parameter the call fails to write shows up as a mismatch.
        int32_t p[4] = {-1, -1, -1, -1};
        // The result is the combination code for 3 inputs, 3 outputs and precision 1; it stays 10
        // for both grids and both widths.
        EXPECT_EQ(GetKernelParams(&link, &p[0], &p[1], &p[2], &p[3], c.width), 10);
        EXPECT_EQ(p[0], c.shift) << c.gridPoints << "/" << c.width;
        EXPECT_EQ(p[1], c.mask);
        EXPECT_EQ(p[2], c.lastCell);
        EXPECT_EQ(p[3], c.full);
    }
}

// The codes add up as 10, plus 4 for four inputs, plus 2 for four outputs, plus 1 for a precision
// other than 1. With 4 inputs, 3 outputs and precision 7 that is 10 + 4 + 0 + 1 = 15. The values
// 0, 7 and -1 pin down that precision is compared with 1 and not with 2.
TEST(KernelParams, CombinationCodes) {
    struct Case {
        int inputs, outputs, precision, code;
    };
    const Case cases[] = {{3, 3, 1, 10}, {3, 3, 2, 11}, {3, 4, 1, 12}, {3, 4, 0, 13},
                          {4, 3, 1, 14}, {4, 3, 7, 15}, {4, 4, 1, 16}, {4, 4, -1, 17}};
    for (const Case& c : cases) {
        const CustomLink link = LinkOf(33, c.inputs, c.outputs, c.precision);
        int32_t p[4];
        EXPECT_EQ(GetKernelParams(&link, &p[0], &p[1], &p[2], &p[3], 2), c.code);
    }
}

TEST(KernelParams, UnsupportedGridOrWidthWritesNothing) {
    const CustomLink grid16 = LinkOf(16, 3, 3, 1);
    const CustomLink grid17 = LinkOf(17, 3, 3, 1);
    // The first pair has a bad grid with a good width, the other two a good grid with bad widths,
    // so each check is exercised by itself.
    for (const auto& [link, width] :
         {std::pair{&grid16, 1}, std::pair{&grid17, 3}, std::pair{&grid17, 0}}) {
        int32_t p[4] = {-7, -7, -7, -7};
        EXPECT_EQ(GetKernelParams(link, &p[0], &p[1], &p[2], &p[3], width), 1);
        EXPECT_EQ(p[0], -7);
        EXPECT_EQ(p[3], -7);
        // Both pointers start at real functions instead of null, so a call that cleared them on
        // this failure would be noticed. A bad channel count behaves differently: there the
        // pointers are overwritten with null.
        SimplexSelector selector = SelectSimplex3D;
        InterpolationKernel kernel = Interpolate3In3Out8;
        EXPECT_EQ(GetKernelFunctions(link, &p[0], &p[1], &p[2], &p[3], &selector, &kernel, width),
                  1);
        EXPECT_EQ(p[0], -7);
        EXPECT_EQ(selector, SelectSimplex3D);
        EXPECT_EQ(kernel, Interpolate3In3Out8);
    }
}

// Grid and width are judged before the channel counts. With a valid grid and width, the parameters
// are already stored (4 and 16 for 17 points and 1-byte values) when the bad count makes the call
// return 1, so callers must go by the result and not by whether the outputs changed.
TEST(KernelParams, UnsupportedChannelCountWritesParameters) {
    for (const CustomLink& link : {LinkOf(17, 3, 2, 1), LinkOf(17, 5, 3, 1)}) {
        int32_t p[4] = {-7, -7, -7, -7};
        EXPECT_EQ(GetKernelParams(&link, &p[0], &p[1], &p[2], &p[3], 1), 1);
        EXPECT_EQ(p[0], 4);
        EXPECT_EQ(p[3], 16);
    }
}

// GetKernelFunctions reports success as 0, whereas GetKernelParams returns a code from 10 to 17;
// both report failure as 1. The selector depends on the input count alone, the kernel on inputs,
// outputs and precision together.
TEST(KernelFunctions, SelectorAndKernelPerKind) {
    struct Case {
        int inputs, outputs, precision;
        SimplexSelector selector;
        InterpolationKernel kernel;
    };
    const Case cases[] = {
        {3, 3, 1, SelectSimplex3D, Interpolate3In3Out8},
        {3, 3, 2, SelectSimplex3D, Interpolate3In3Out16},
        {3, 4, 1, SelectSimplex3D, Interpolate3In4Out8},
        {3, 4, 2, SelectSimplex3D, Interpolate3In4Out16},
        {4, 3, 1, SelectSimplex4D, Interpolate4In3Out8},
        {4, 3, 2, SelectSimplex4D, Interpolate4In3Out16},
        {4, 4, 1, SelectSimplex4D, Interpolate4In4Out8},
        {4, 4, 2, SelectSimplex4D, Interpolate4In4Out16},
        {3, 5, 1, SelectSimplex3D, nullptr},  // bad output count: selector set, no kernel
        {4, 0, 2, SelectSimplex4D, nullptr},
        {2, 3, 1, nullptr, nullptr},  // bad input count: neither
    };
    for (const Case& c : cases) {
        const CustomLink link = LinkOf(17, c.inputs, c.outputs, c.precision);
        int32_t p[4] = {-7, -7, -7, -7};
        // Non-null starting values mean that the rows expecting nullptr pass only if the call
        // really stores null.
        SimplexSelector selector = SelectSimplex4D;
        InterpolationKernel kernel = Interpolate4In4Out16;
        const int32_t result =
            GetKernelFunctions(&link, &p[0], &p[1], &p[2], &p[3], &selector, &kernel, 2);
        EXPECT_EQ(result, c.kernel == nullptr ? 1 : 0) << c.inputs << "/" << c.outputs;
        EXPECT_EQ(selector, c.selector) << c.inputs << "/" << c.outputs;
        EXPECT_EQ(kernel, c.kernel) << c.inputs << "/" << c.outputs;
        // The shift is 16 - 4 = 12 in every row, including those with a bad channel count, because
        // the parameters depend on grid and width.
        EXPECT_EQ(p[0], 12);
    }
}

// A value splits into value >> shift and value & mask, except the maximum. For 17 points, 100 is 6
// * 16 + 4, giving cell 6 and fraction 4. The value 255 would give cell 15 and fraction 15, just
// short of the last grid point; it gets the full fraction 16 instead, so the top of the range
// lands exactly on that point. 254 keeps its plain fraction 14.
TEST(Split, BoundaryValues) {
    struct Case {
        int gridPoints, width;
        uint16_t value;
        int cell, fraction;
    };
    const Case cases[] = {
        {17, 1, 255, 15, 16},     {33, 1, 255, 31, 8},      {17, 1, 254, 15, 14},
        {17, 1, 240, 15, 0},      {17, 1, 0, 0, 0},         {17, 1, 100, 6, 4},
        {33, 1, 248, 31, 0},      {33, 1, 254, 31, 6},      {17, 2, 65535, 15, 4096},
        {33, 2, 65535, 31, 2048}, {17, 2, 65534, 15, 4094}, {33, 2, 0x7FF, 0, 0x7FF},
        {33, 2, 0x800, 1, 0},     {17, 2, 61440, 15, 0},
    };
    for (const Case& c : cases) {
        const CustomLink link = LinkOf(c.gridPoints, 4, 3, 1);
        KernelParams k{};
        GetKernelParams(&link, &k.shift, &k.fractionMask, &k.lastCell, &k.fullFraction, c.width);
        int32_t indices[4] = {-1, -1, -1, -1};
        int32_t fractions[4] = {-1, -1, -1, -1};
        if (c.width == 1) {
            // The tested value sits in channel 1 between different neighbours, so a splitter that
            // mixes up channels fails. Channel 3 holds 2, which is below one cell for each shift
            // used here and so must come out as fraction 2.
            const uint8_t pixel[4] = {0, static_cast<uint8_t>(c.value), 1, 2};
            SplitPixel8(pixel, indices, fractions, k.shift, k.fractionMask, k.lastCell,
                        k.fullFraction);
        } else {
            const IntermediatePixel pixel = linktest::MakeIntermediate({0, c.value, 1, 2});
            SplitPixel16x4(pixel.bytes, indices, fractions, k.shift, k.fractionMask, k.lastCell,
                           k.fullFraction);
        }
        EXPECT_EQ(indices[1], c.cell) << c.gridPoints << "/" << c.width << "/" << c.value;
        EXPECT_EQ(fractions[1], c.fraction) << c.gridPoints << "/" << c.width << "/" << c.value;
        EXPECT_EQ(indices[0], 0);
        EXPECT_EQ(fractions[3], 2);  // channel 3 is split as well
    }
}

TEST(Split, ThreeChannelSplitterLeavesChannelThree) {
    const IntermediatePixel pixel = linktest::MakeIntermediate({65535, 4096, 4097, 65535});
    int32_t indices[4] = {-1, -1, -1, -1};
    int32_t fractions[4] = {-1, -1, -1, -1};
    // The literals are the parameters of a 17-point grid with 2-byte values. Channel 3 holds
    // 65535, which would become cell 15 and fraction 4096 if it were split, so the surviving -1
    // proves it was skipped.
    SplitPixel16x3(pixel.bytes, indices, fractions, 12, 0xFFF, 15, 0x1000);
    EXPECT_EQ((std::array{indices[0], indices[1], indices[2], indices[3]}),
              (std::array{15, 1, 1, -1}));
    EXPECT_EQ((std::array{fractions[0], fractions[1], fractions[2], fractions[3]}),
              (std::array{4096, 0, 1, -1}));
}

// Offsets that name their own element: element k is (k + 1) x 1000, so a vertex tells which
// element it came from.
std::array<int32_t, 15> MarkedOffsets() {
    std::array<int32_t, 15> offsets{};
    // There is one element per non-empty set of up to four axes: element k belongs to the axes
    // whose bits are set in k + 1. Three-axis selection needs just the first seven.
    for (int k = 0; k < 15; ++k) {
        offsets[static_cast<size_t>(k)] = (k + 1) * 1000;
    }
    return offsets;
}

template <size_t N>
std::array<int, N> SelectedElements(const std::array<int32_t, N>& fractionsIn,
                                    std::array<int32_t, N>* sorted) {
    const std::array<int32_t, 15> offsets = MarkedOffsets();
    // Four different indices make the base vertex depend on the axis order: channel 0 has the
    // largest stride and the last channel the smallest.
    const int32_t indices[4] = {1, 2, 3, 4};
    int32_t fractions[4] = {};
    // The selector sorts the fractions in place, so it works on a copy and the caller's input
    // stays intact.
    std::copy(fractionsIn.begin(), fractionsIn.end(), fractions);
    int32_t vertices[5] = {};
    if constexpr (N == 3) {
        // The argument 2 goes with the factor 4 in the expected base, since a grid point takes
        // four entries. Here the base is ((1 * 17 + 2) * 17 + 3) * 4 = 1304.
        SelectSimplex3D(indices, fractions, vertices, 2, 17, offsets.data());
        EXPECT_EQ(vertices[0], ((1 * 17 + 2) * 17 + 3) * 4);
    } else {
        SelectSimplex4D(indices, fractions, vertices, 2, 33, offsets.data());
        EXPECT_EQ(vertices[0], (((1 * 33 + 2) * 33 + 3) * 33 + 4) * 4);
    }
    EXPECT_EQ(indices[0], 1);  // the indices stay as they were
    std::array<int, N> elements{};
    for (size_t j = 0; j < N; ++j) {
        // This undoes the marking: a vertex 7000 above the base used element 7000 / 1000 - 1 = 6.
        elements[j] = (vertices[j + 1] - vertices[0]) / 1000 - 1;
        (*sorted)[j] = fractions[j];
    }
    return elements;
}

// Every ordering of distinct fractions: the vertexOffsets elements of the selection table.
TEST(SelectSimplex, AllSixOrderings) {
    // Each row pairs the channels, largest fraction first, with the elements of the vertices after
    // the base. Walking adds one axis bit per step, and the element is the bit set minus 1: order
    // 1, 2, 0 gives sets 2, 6, 7 and so elements 1, 5, 6. The last is 6 in each row, the corner
    // with all three axes advanced.
    const std::pair<std::array<int, 3>, std::array<int, 3>> table[] = {
        {{0, 1, 2}, {0, 2, 6}}, {{0, 2, 1}, {0, 4, 6}}, {{1, 0, 2}, {1, 2, 6}},
        {{1, 2, 0}, {1, 5, 6}}, {{2, 0, 1}, {3, 4, 6}}, {{2, 1, 0}, {3, 5, 6}},
    };
    for (const auto& [order, elements] : table) {
        std::array<int32_t, 3> fractions{};
        for (size_t j = 0; j < 3; ++j) {
            // The channel ranked j gets 9 - 3j, so order 1, 2, 0 produces the fractions {3, 9, 6}.
            fractions[static_cast<size_t>(order[j])] = 9 - 3 * static_cast<int32_t>(j);
        }
        std::array<int32_t, 3> sorted{};
        EXPECT_EQ(SelectedElements(fractions, &sorted), elements);
        EXPECT_EQ(sorted, (std::array<int32_t, 3>{9, 6, 3}));
    }
}

TEST(SelectSimplex, AllTwentyFourOrderings) {
    // The same rule with four axes: order 2, 3, 0, 1 gives the sets 4, 12, 13, 15 and so elements
    // 3, 11, 12, 14. Each row ends at 14, where all four axes have advanced.
    const std::pair<std::array<int, 4>, std::array<int, 4>> table[] = {
        {{0, 1, 2, 3}, {0, 2, 6, 14}},   {{0, 1, 3, 2}, {0, 2, 10, 14}},
        {{0, 2, 1, 3}, {0, 4, 6, 14}},   {{0, 2, 3, 1}, {0, 4, 12, 14}},
        {{0, 3, 1, 2}, {0, 8, 10, 14}},  {{0, 3, 2, 1}, {0, 8, 12, 14}},
        {{1, 0, 2, 3}, {1, 2, 6, 14}},   {{1, 0, 3, 2}, {1, 2, 10, 14}},
        {{1, 2, 0, 3}, {1, 5, 6, 14}},   {{1, 2, 3, 0}, {1, 5, 13, 14}},
        {{1, 3, 0, 2}, {1, 9, 10, 14}},  {{1, 3, 2, 0}, {1, 9, 13, 14}},
        {{2, 0, 1, 3}, {3, 4, 6, 14}},   {{2, 0, 3, 1}, {3, 4, 12, 14}},
        {{2, 1, 0, 3}, {3, 5, 6, 14}},   {{2, 1, 3, 0}, {3, 5, 13, 14}},
        {{2, 3, 0, 1}, {3, 11, 12, 14}}, {{2, 3, 1, 0}, {3, 11, 13, 14}},
        {{3, 0, 1, 2}, {7, 8, 10, 14}},  {{3, 0, 2, 1}, {7, 8, 12, 14}},
        {{3, 1, 0, 2}, {7, 9, 10, 14}},  {{3, 1, 2, 0}, {7, 9, 13, 14}},
        {{3, 2, 0, 1}, {7, 11, 12, 14}}, {{3, 2, 1, 0}, {7, 11, 13, 14}},
    };
    for (const auto& [order, elements] : table) {
        std::array<int32_t, 4> fractions{};
        for (size_t j = 0; j < 4; ++j) {
            // The fractions by rank are 2000, 1500, 1000 and 500, all within the 33-point grid's
            // full fraction of 2048 for 2-byte values.
            fractions[static_cast<size_t>(order[j])] = 2000 - 500 * static_cast<int32_t>(j);
        }
        std::array<int32_t, 4> sorted{};
        EXPECT_EQ(SelectedElements(fractions, &sorted), elements);
        EXPECT_EQ(sorted, (std::array<int32_t, 4>{2000, 1500, 1000, 500}));
    }
}

// The ordering that the first line of the table that holds names: permutations in lexicographic
// order, the first whose fractions do not increase.
template <size_t N>
std::array<int, N> FirstHoldingOrder(const std::array<int32_t, N>& f) {
    std::array<int, N> order{};
    // The identity is the lexicographically first permutation, which next_permutation needs as its
    // start to visit them all.
    std::iota(order.begin(), order.end(), 0);
    do {
        bool holds = true;
        for (size_t j = 0; j + 1 < N; ++j) {
            // Accepting equality is what settles ties: the first order that holds then lists tied
            // channels by ascending number. For {1, 5, 5} the orders starting with 0 fail, 1, 0, 2
            // fails at 1 >= 5, and 1, 2, 0 holds.
            holds =
                holds && f[static_cast<size_t>(order[j])] >= f[static_cast<size_t>(order[j + 1])];
        }
        if (holds) {
            return order;
        }
    } while (std::next_permutation(order.begin(), order.end()));
    // Some descending order exists for any input, so the loop returns before it runs out; this
    // line just gives the function a result on every path.
    return order;
}

template <size_t N>
void CheckTiesExhaustively() {
    // Every fraction vector over {0, 1, 2, 3}: all patterns of ties.
    std::array<int32_t, N> f{};
    int patterns = 1;
    for (size_t a = 0; a < N; ++a) {
        patterns *= 4;
    }
    // The pattern number is read as N base-4 digits, lowest digit first: with three axes, 27
    // becomes {3, 2, 1}. That makes 64 patterns for three axes and 256 for four.
    for (int p = 0; p < patterns; ++p) {
        int rest = p;
        for (size_t a = 0; a < N; ++a) {
            f[a] = rest % 4;
            rest /= 4;
        }
        const std::array<int, N> order = FirstHoldingOrder(f);
        std::array<int, N> expected{};
        int bits = 0;
        for (size_t j = 0; j < N; ++j) {
            // The bit set collects the axes advanced so far, and minus 1 turns it into the element
            // index, so the expectation is computed without the selection tables.
            bits |= 1 << order[j];
            expected[j] = bits - 1;
        }
        std::array<int32_t, N> sorted{};
        ASSERT_EQ(SelectedElements(f, &sorted), expected) << "pattern " << p;
        for (size_t j = 0; j < N; ++j) {
            EXPECT_EQ(sorted[j], f[static_cast<size_t>(order[j])]);
        }
    }
}

// With {5, 5, 1} channel 0 goes before channel 1, giving elements 0, 2, 6; with {1, 5, 5} channel
// 1 goes before channel 2, giving 1, 5, 6. The exhaustive checks then cover the remaining tie
// patterns for both axis counts.
TEST(SelectSimplex, TiesGoToTheLowerChannel) {
    std::array<int32_t, 3> sorted{};
    EXPECT_EQ(SelectedElements(std::array<int32_t, 3>{5, 5, 1}, &sorted), (std::array{0, 2, 6}));
    EXPECT_EQ(SelectedElements(std::array<int32_t, 3>{1, 5, 5}, &sorted), (std::array{1, 5, 6}));
    EXPECT_EQ(SelectedElements(std::array<int32_t, 3>{5, 5, 5}, &sorted), (std::array{0, 2, 6}));
    CheckTiesExhaustively<3>();
    CheckTiesExhaustively<4>();
}

// The looked-up selection of 3-axis cells on 8-bit values, every fraction case of both grids:
// the comparison bits name the vertices the selection rule picks (ties included), and the
// weights are the differences of its sorted fractions.
template <int GridPoints>
void CheckFractionWeights() {
    using Weights = FractionWeights<GridPoints>;
    const Weights& table = kFractionWeights<GridPoints>;
    constexpr int32_t kFull = static_cast<int32_t>(Weights::kFull);
    // The case index counts along with the loops, so the table must be ordered with f0 slowest and
    // f2 fastest: c = (f0 * (kFull + 1) + f1) * (kFull + 1) + f2. The loops include kFull itself
    // because the maximum channel value splits into the full fraction.
    size_t c = 0;
    for (int32_t f0 = 0; f0 <= kFull; ++f0) {
        for (int32_t f1 = 0; f1 <= kFull; ++f1) {
            for (int32_t f2 = 0; f2 <= kFull; ++f2, ++c) {
                std::array<int32_t, 3> sorted{};
                const std::array<int, 3> elements =
                    SelectedElements(std::array<int32_t, 3>{f0, f1, f2}, &sorted);
                // The bits stored for the case select a row of the simplex table, which must hold
                // the same elements that SelectSimplex3D uses.
                const auto& looked = SimplexTable<3>::kElements.element[table.bits[c]];
                ASSERT_EQ((std::array<int, 3>{looked[0], looked[1], looked[2]}), elements)
                    << "fractions " << f0 << ", " << f1 << ", " << f2;
                // The four weights add up to kFull. With kFull 16 and fractions 4, 8, 2, sorted to
                // 8, 4, 2, they are 8, 4, 2 and 2.
                const std::array<int32_t, 4> weights = {kFull - sorted[0], sorted[0] - sorted[1],
                                                        sorted[1] - sorted[2], sorted[2]};
                for (size_t j = 0; j < 4; ++j) {
                    ASSERT_EQ(table.weight[c][j], weights[j])
                        << "fractions " << f0 << ", " << f1 << ", " << f2 << ", weight " << j;
                }
            }
        }
    }
    // Equal counts show that the table has no cases beyond those the loops visited.
    EXPECT_EQ(c, Weights::kCases);
}

TEST(FractionWeights, EveryCaseOfBothGridsFollowsTheSelectionRule) {
    CheckFractionWeights<17>();
    CheckFractionWeights<33>();
}

TEST(Interpolate, WorkedExample) {
    // 17 points, 3 inputs, pixel 100, 200, 50: cells 6, 12, 3, fractions 4, 8, 2, ordering 1, 0, 2.
    const std::array<int32_t, 15> offsets = vtest::VertexOffsets(17, 3);
    std::vector<uint8_t> lut(17 * 17 * 17 * 4, 0);
    const int32_t base = ((6 * 17 + 12) * 17 + 3) * 4;
    ASSERT_EQ(base, 7764);
    // The walk starts at the base and advances axis 1 (+68), then axis 0 (+1156, making 1224),
    // then axis 2 (+4, making 1228), following the descending fractions 8, 4, 2.
    const int32_t corner[4] = {0, offsets[1], offsets[2], offsets[6]};
    const uint8_t values[4] = {10, 50, 90, 130};
    for (int j = 0; j < 4; ++j) {
        // The extra 1 places the values in output channel 1; the other channels of these grid
        // points stay zero.
        lut[static_cast<size_t>(base + corner[j] + 1)] = values[j];
    }
    const uint8_t pixel[4] = {100, 200, 50, 0};
    int32_t indices[4];
    int32_t fractions[4];
    int32_t vertices[5];
    SplitPixel8(pixel, indices, fractions, 4, 15, 15, 16);
    SelectSimplex3D(indices, fractions, vertices, 2, 17, offsets.data());
    EXPECT_EQ((std::array{vertices[0], vertices[1], vertices[2], vertices[3]}),
              (std::array{7764, 7764 + 68, 7764 + 1224, 7764 + 1228}));
    EXPECT_EQ((std::array{fractions[0], fractions[1], fractions[2]}), (std::array{8, 4, 2}));
    uint8_t out[4] = {9, 9, 9, 9};
    // The weights are 16 - 8 = 8, 8 - 4 = 4, 4 - 2 = 2 and 2, so channel 1 is 10 * 8 + 50 * 4 + 90
    // * 2 + 130 * 2 = 720, and 720 >> 4 = 45. Channel 0 must change from 9 to 0, which shows that
    // the kernel writes it.
    Interpolate3In4Out8(out, nullptr, fractions, vertices, 4, lut.data());
    EXPECT_EQ(out[1], 45);
    EXPECT_EQ(out[0], 0);
}

// Each kernel against the reference on random grids and pixels; an 8-bit kernel never touches
// out16 (null here) and a 16-bit kernel never touches out8.
TEST(Interpolate, EveryKernelMatchesTheReference) {
    struct Case {
        LinkKind kind;
        InterpolationKernel kernel;
        SimplexSelector selector;
    };
    const Case cases[] = {
        {{17, 3, 3, 1}, Interpolate3In3Out8, SelectSimplex3D},
        {{33, 3, 3, 2}, Interpolate3In3Out16, SelectSimplex3D},
        {{33, 3, 4, 1}, Interpolate3In4Out8, SelectSimplex3D},
        {{17, 3, 4, 2}, Interpolate3In4Out16, SelectSimplex3D},
        {{17, 4, 3, 1}, Interpolate4In3Out8, SelectSimplex4D},
        {{17, 4, 3, 2}, Interpolate4In3Out16, SelectSimplex4D},
        {{17, 4, 4, 1}, Interpolate4In4Out8, SelectSimplex4D},
        {{33, 4, 4, 2}, Interpolate4In4Out16, SelectSimplex4D},
    };
    // Fixed, increasing seeds give each grid and each row its own data and keep a failure
    // repeatable.
    uint32_t seed = 1;
    for (const Case& c : cases) {
        const linktest::OwnedLink link = linktest::MakeRandomLink(c.kind, seed++);
        const std::vector<uint8_t> row = linktest::RandomWorkingRow(300, seed++);
        KernelParams k{};
        // The width is 1 for each kind because the pixels are 8-bit; the entry size of the grid
        // affects the kernel and its output, not the split.
        GetKernelParams(&link.link, &k.shift, &k.fractionMask, &k.lastCell, &k.fullFraction, 1);
        for (size_t i = 0; i < 300; ++i) {
            const uint8_t* pixel = &row[4 * i];
            int32_t indices[4];
            int32_t fractions[4];
            int32_t vertices[5];
            SplitPixel8(pixel, indices, fractions, k.shift, k.fractionMask, k.lastCell,
                        k.fullFraction);
            // The vertex positions count entries, not bytes, so the same argument 2 serves 1-byte
            // and 2-byte grids.
            c.selector(indices, fractions, vertices, 2, c.kind.gridPoints, link.link.vertexOffsets);
            std::array<uint16_t, 4> got{};
            if (c.kind.entryBytes == 1) {
                // The reference has 0 in channel 3 for a link with three outputs, so the 0xEE
                // start value makes the comparison fail unless the kernel writes that zero itself.
                // The 16-bit branch does the same with 0xEEEE.
                uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
                c.kernel(out, nullptr, fractions, vertices, k.shift, link.lut.data());
                got = linktest::WorkingValues(out);
            } else {
                IntermediatePixel out = linktest::MakeIntermediate({1, 2, 3, 0xEEEE});
                c.kernel(nullptr, &out, fractions, vertices, k.shift, link.lut.data());
                got = linktest::IntermediateValues(out);
            }
            ASSERT_EQ(got, linktest::Reference(link, linktest::WorkingValues(pixel), 1))
                << "kind " << c.kind.inputs << "in" << c.kind.outputs << "out"
                << 8 * c.kind.entryBytes << " pixel " << i;
        }
    }
}

}  // namespace
}  // namespace veldrina
