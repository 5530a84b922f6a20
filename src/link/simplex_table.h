// The simplex of a cell chosen without branches: the comparison bits of the fractions index a
// small table of vertex offsets, built once per call from the link's vertexOffsets.
//
// For each pair of axes a < b, in the order (0,1), (0,2), (1,2) for 3 axes and (0,1), (0,2),
// (0,3), (1,2), (1,3), (2,3) for 4, one bit says f_b > f_a, i.e. that b comes before a on the
// path. Axis a thus comes before b (a < b) exactly when f_a >= f_b: the stable descending order
// of the selection rule, ties to the lower channel. Row `bits` of the table holds the offsets from
// the base entry to vertices 1..n of that ordering, the same vertices SelectSimplex writes.
//
// The sorted fractions come from a min/max network; their values do not depend on the order of
// ties, and they are the fractions of the ordered axes, so vertices and fractions are exactly
// those of the selection rule.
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

    // rows[bits][j - 1]: offset of vertex j; 4 per row so that a row is one 16-byte step.
    uint32_t rows[kRows][4];

    // For every bit pattern, the vertexOffsets element of vertex j (the bits of the first j
    // ordered axes, minus 1). Fixed; only the offsets come from the link.
    struct Elements {
        uint8_t element[kRows][kAxes];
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
            }
        }
        return e;
    }
    static constexpr Elements kElements = MakeElements();

    explicit SimplexTable(const int32_t* vertexOffsets) {
        for (size_t bits = 0; bits < kRows; ++bits) {
            for (int j = 0; j < 4; ++j) {
                rows[bits][j] =
                    j < Inputs ? static_cast<uint32_t>(vertexOffsets[kElements.element[bits][j]])
                               : 0;
            }
        }
    }

    // The comparison bits of fractions f[0..Inputs-1].
    static uint32_t Bits(const uint32_t* f) {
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

// The smaller and the larger of two fractions. Their order is as likely one way as the other on
// a photograph, so the compiler is told to select (a conditional move), not to branch.
inline uint32_t MinFraction(uint32_t a, uint32_t b) {
    return __builtin_expect_with_probability(a < b, 1, 0.5) ? a : b;
}
inline uint32_t MaxFraction(uint32_t a, uint32_t b) {
    return __builtin_expect_with_probability(a < b, 1, 0.5) ? b : a;
}

// f[0..Inputs-1] sorted descending into sorted[0..Inputs-1] by a min/max network.
template <int Inputs>
inline void SortFractions(const uint32_t* f, uint32_t* sorted) {
    if constexpr (Inputs == 3) {
        const uint32_t hi = MaxFraction(f[0], f[1]);
        const uint32_t lo = MinFraction(f[0], f[1]);
        const uint32_t mid = MinFraction(hi, f[2]);
        sorted[0] = MaxFraction(hi, f[2]);
        sorted[1] = MaxFraction(lo, mid);
        sorted[2] = MinFraction(lo, mid);
    } else {
        const uint32_t a = MaxFraction(f[0], f[1]);
        const uint32_t b = MinFraction(f[0], f[1]);
        const uint32_t c = MaxFraction(f[2], f[3]);
        const uint32_t d = MinFraction(f[2], f[3]);
        const uint32_t midHi = MinFraction(a, c);
        const uint32_t midLo = MaxFraction(b, d);
        sorted[0] = MaxFraction(a, c);
        sorted[1] = MaxFraction(midHi, midLo);
        sorted[2] = MinFraction(midHi, midLo);
        sorted[3] = MinFraction(b, d);
    }
}

}  // namespace veldrina
