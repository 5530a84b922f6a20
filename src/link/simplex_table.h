// The simplex of a cell chosen without branches: the comparison bits of the fractions index a
// small table of vertex offsets, built once per call from the link's vertexOffsets.
//
// For each pair of axes a < b, in the order (0,1), (0,2), (1,2) for 3 axes and (0,1), (0,2),
// (0,3), (1,2), (1,3), (2,3) for 4, one bit says f_b > f_a, i.e. that b comes before a on the
// path. Axis a thus comes before b (a < b) exactly when f_a >= f_b: the stable descending order
// of the selection rule, ties to the lower channel. Row `bits` of the table holds the offsets from
// the base entry to vertices 1..n of that ordering, the same vertices SelectSimplex writes, and
// the ordered axes, whose fractions are the sorted fractions. The table lives on the stack of the
// stage for one call: 8 rows of 16 bytes for 3 axes, 64 rows of 20 bytes (1280 bytes) for 4.
#pragma once

#include <cstddef>
#include <cstdint>

namespace veldrina {

template <int Inputs>
struct SimplexTable {
    static_assert(Inputs == 3 || Inputs == 4);
    static constexpr size_t kAxes = Inputs;
    static constexpr int kPairs = Inputs * (Inputs - 1) / 2;
    static constexpr size_t kRows = size_t{1} << kPairs;  // 8 or 64; impossible patterns unused

    struct Row {
        uint32_t offset[kAxes];  // offset[j - 1]: from the base entry to vertex j
        uint8_t axis[4];         // axis[j - 1]: the axis of step j
    };
    Row rows[kRows];

    // For every bit pattern, the vertexOffsets element of vertex j (the bits of the first j
    // ordered axes, minus 1) and the ordered axes. Fixed; only the offsets come from the link.
    struct Elements {
        uint8_t element[kRows][kAxes];
        uint8_t axis[kRows][kAxes];
    };
    static constexpr Elements MakeElements() {
        Elements e{};
        for (size_t bits = 0; bits < kRows; ++bits) {
            int order[kAxes] = {};
            for (int a = 0; a < Inputs; ++a) {
                int position = 0;  // axes that go before a
                int pair = 0;
                for (int x = 0; x < Inputs; ++x) {
                    for (int y = x + 1; y < Inputs; ++y, ++pair) {
                        const bool yFirst = ((bits >> pair) & 1) != 0;
                        if (y == a && !yFirst) {
                            ++position;  // x < a with f_x >= f_a
                        }
                        if (x == a && yFirst) {
                            ++position;  // y > a with f_y > f_a
                        }
                    }
                }
                order[position < Inputs ? position : Inputs - 1] = a;
            }
            int axes = 0;
            for (int j = 0; j < Inputs; ++j) {
                axes |= 1 << order[j];
                e.element[bits][j] = static_cast<uint8_t>(axes - 1);
                e.axis[bits][j] = static_cast<uint8_t>(order[j]);
            }
        }
        return e;
    }
    static constexpr Elements kElements = MakeElements();

    explicit SimplexTable(const int32_t* vertexOffsets) {
        for (size_t bits = 0; bits < kRows; ++bits) {
            for (size_t j = 0; j < 4; ++j) {
                if (j < kAxes) {
                    rows[bits].offset[j] =
                        static_cast<uint32_t>(vertexOffsets[kElements.element[bits][j]]);
                }
                rows[bits].axis[j] = j < kAxes ? kElements.axis[bits][j] : 0;
            }
        }
    }

    // The comparison bits of fractions f[0..Inputs-1].
    static constexpr uint32_t Bits(const uint32_t* f) {
        uint32_t bits = 0;
        int pair = 0;
        for (int x = 0; x < Inputs; ++x) {
            for (int y = x + 1; y < Inputs; ++y, ++pair) {
                bits |= static_cast<uint32_t>(f[y] > f[x]) << pair;
            }
        }
        return bits;
    }
};

}  // namespace veldrina
