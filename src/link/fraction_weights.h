// The simplex weights of a 3-axis cell for 8-bit channel values, looked up instead of sorted.
//
// With 8-bit channel values a fraction is one of F + 1 values 0..F (F = fullFraction: 16 on 17
// points, 8 on 33), so the three fractions of a pixel name one of (F + 1)^3 cases (4913 or 729).
// For each case the table holds, fixed at compile time:
//   - the four weights of the vertices in path order: with the sorted fractions F1 >= F2 >= F3,
//     w0 = F - F1, w1 = F1 - F2, w2 = F2 - F3, w3 = F3 (each 0..F, together F), so that the
//     interpolation sum e_0 x 2^shift + sum (e_j - e_(j-1)) x F_j is sum w_j x e_j;
//   - the comparison bits of SimplexTable<3>, which name the ordering of the axes and so the
//     vertex offsets of vertices 1 and 2 (vertex 0 is the base, vertex 3 the far corner).
// Case index: f0 x (F + 1)^2 + f1 x (F + 1) + f2. The tie rule of the selection (stable,
// descending, the lower channel first) is SimplexTable<3>'s; with tied fractions the vertex in
// between carries weight 0, so any tied ordering would give the same output.
#pragma once

#include <cstddef>
#include <cstdint>

#include "link/simplex_table.h"

namespace veldrina {

template <int GridPoints>
struct FractionWeights {
    static_assert(GridPoints == 17 || GridPoints == 33);
    static constexpr uint32_t kFull = GridPoints == 17 ? 16 : 8;  // fullFraction, 8-bit values
    static constexpr uint32_t kRadix = kFull + 1;
    static constexpr size_t kCases = size_t{kRadix} * kRadix * kRadix;

    uint8_t weight[kCases][4];  // w0..w3
    uint8_t bits[kCases];       // SimplexTable<3>::Bits of the fractions

    static constexpr FractionWeights Make() {
        FractionWeights t{};
        using Table = SimplexTable<3>;
        for (size_t c = 0; c < kCases; ++c) {
            const uint32_t f[3] = {static_cast<uint32_t>(c / (kRadix * kRadix)),
                                   static_cast<uint32_t>(c / kRadix % kRadix),
                                   static_cast<uint32_t>(c % kRadix)};
            const uint32_t b = Table::Bits(f);
            uint32_t sorted[4] = {kFull, 0, 0, 0};  // F0 = F, then F1..F3
            for (size_t j = 0; j < 3; ++j) {
                sorted[j + 1] = f[Table::kElements.axis[b][j]];
            }
            for (size_t j = 0; j < 4; ++j) {
                const uint32_t next = j < 3 ? sorted[j + 1] : 0;
                t.weight[c][j] = static_cast<uint8_t>(sorted[j] - next);
            }
            t.bits[c] = static_cast<uint8_t>(b);
        }
        return t;
    }
};

// One table per grid size, in read-only data: 3645 bytes for 33 points, 24565 for 17.
template <int GridPoints>
inline constexpr FractionWeights<GridPoints> kFractionWeights = FractionWeights<GridPoints>::Make();

}  // namespace veldrina
