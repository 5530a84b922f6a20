// The steps of black generation on one pixel held in registers, and the per-pixel procedure
// built from them. A procedure is chosen once per transform (black_plan.h): its template
// arguments say which steps run, so that a pixel pays only for the steps its transform asks for.
//
// Every step gives exactly the results of the straightforward procedure (generation, removal,
// limit, curves, with the special cases of each step spelt out); where a step here looks
// different, its comment says why the results are the same.
#pragma once

#include <algorithm>
#include <cstdint>

#include "black/reciprocals.h"
#include "common/byte_order.h"

namespace veldrina::black {

// Products with a fraction of 16 bits; kHalf rounds them to nearest.
inline constexpr uint32_t kFractionBits = 16;
inline constexpr uint32_t kHalf = 1u << (kFractionBits - 1);

inline uint32_t Table16(const uint8_t* table, uint32_t index) {
    return LoadU16(table + 2 * index);
}

// The K for C, M, Y through the black table: hi(mn) for a neutral colour, lo(mn) for one whose
// largest component is 255, in proportion to (255 - mx) / (255 - mn), truncated:
//
//   K = (lo + ((d x a x R[n]) >> 16)) mod 256,  d = (hi - lo) mod 256, a = 255 - mx, n = 255 - mn.
//
// Everything but a depends on mn alone, so a black step per mn holds lo in its low byte and
// d x U[n] above it (below 2^24: d <= 255, U[n] <= 32768 for n >= 2, 65536 for n = 1). U[n] is
// R[n] for n >= 2. For n = 1 (mn = 254), a is 1 when mx is 254 and 0 when it is 255, and 65536
// gives lo + d = hi and lo: the defined results for those two. For mn = 255 the step is hi with
// nothing above it, the defined result. The product stays below 2^32 (a <= 1 for n = 1).
inline uint32_t BlackStep(const uint8_t* blackTable, uint32_t mn) {
    const uint32_t entry = Table16(blackTable, mn);
    const uint32_t hi = entry >> 8;     // K of a neutral colour
    const uint32_t lo = entry & 0xFFu;  // K at full saturation
    if (mn == 255) {
        return hi;
    }
    const uint32_t d = (hi - lo) & 0xFFu;
    return lo | (d * kUnitFractions.u[255 - mn]) << 8;
}

[[gnu::always_inline]] inline uint32_t DeriveBlack(uint32_t step, uint32_t mx) {
    return ((step & 0xFFu) + (((step >> 8) * (255 - mx)) >> kFractionBits)) & 0xFFu;
}

// Removes the gray component: every channel v becomes
//
//   f(v) = round((round((v - lo) x n / d) + lo) x d / n),  d = hi - lo, n = 255 - lo,
//
// with both quotients taken through the fraction table and rounded (+ kHalf). This is the defined
// result of the middle channel; it is also that of the other two:
//   - v = lo: the inner term is 0, and f(lo) = round(lo x d / n), the defined result of lo.
//   - v = hi, d >= 2: d x R[d] = 65536 + e with |e| <= d / 2 <= n / 2, so the inner term
//     (n x 65536 + n x e + 32768) >> 16 is exactly n (|n x e| <= 255^2 / 2 < 32768), and
//     f(hi) = round(255 x d / n), the defined result of hi.
//   - d = 1: U[1] = 65536 makes the inner term 0 or n exactly, as above.
//   - d = 0 (C = M = Y): the outer factor d x U[n] is 0, and every channel becomes 0, as
//     defined for a neutral colour (and for lo = 255).
//   - n = 1 (lo = 254, so d <= 1): U[1] = 65536 gives 255 for hi and 254 for lo when d = 1, as
//     defined.
// The products stay below 2^25: (v - lo) x n x U[d] <= n x (65536 + d / 2), and
// (inner + lo) x d x U[n] <= 255 x (65536 + n / 2).
[[gnu::always_inline]] inline void RemoveGray(uint32_t& c, uint32_t& m, uint32_t& y, uint32_t lo,
                                              uint32_t hi) {
    const uint32_t d = hi - lo;
    const uint32_t n = 255 - lo;
    const uint32_t stretch = n * kUnitFractions.u[d];
    const uint32_t lower = d * kUnitFractions.u[n];
    const uint32_t base = lo * lower + kHalf;
    auto f = [&](uint32_t v) {
        const uint32_t stretched = ((v - lo) * stretch + kHalf) >> kFractionBits;
        return (stretched * lower + base) >> kFractionBits;
    };
    c = f(c);
    m = f(m);
    y = f(y);
}

// Lowers C, M and Y by five sixteenths of what their total exceeds the ink limit at K; true when
// it did. A pixel whose C + M + Y + K is at most `quietTotal` is within the limit at every K
// (black_plan.h), so the table is not read for it.
[[gnu::always_inline]] inline bool CapInk(uint32_t& c, uint32_t& m, uint32_t& y, uint32_t k,
                                          const uint8_t* inkLimitTable, uint32_t quietTotal) {
    const uint32_t sum = c + m + y;
    if (sum + k <= quietTotal) {
        return false;
    }
    const uint32_t limit = (Table16(inkLimitTable, k) - k) & 0xFFFFu;
    if (sum <= limit) {
        return false;
    }
    const uint32_t excess = sum - limit;
    const uint32_t r = (excess >> 4) + (excess >> 2);  // five sixteenths, truncated twice
    c = c > r ? c - r : 0;
    m = m > r ? m - r : 0;
    y = y > r ? y - r : 0;
    return true;
}

// Which solid-black rule a transform applies: rule A when bit 3 is set, else rule B when bit 2
// is, else none.
enum class SolidRule { kNone, kRuleA, kRuleB };

// The per-pixel procedure: which steps run and whether the output curves are all the identity.
template <bool kGenerate, bool kRemove, SolidRule kSolid, bool kCurves>
struct Procedure {
    static constexpr bool kGenerates = kGenerate;
    static constexpr bool kRemoves = kRemove;
    static constexpr SolidRule kRule = kSolid;
    static constexpr bool kAppliesCurves = kCurves;
    // Without generation, removal and curves a pixel changes only where a solid-black rule or the
    // ink limit takes it.
    static constexpr bool kPassesThrough = !kGenerate && !kRemove && !kCurves;
};

// The tables and limits a procedure reads, held by value by the row loops so that they stay in
// registers while the loops store pixels.
struct PixelTables {
    const uint8_t* curves[4];    // C, M, Y, K
    const uint32_t* blackSteps;  // BlackStep of every mn
    const uint8_t* inkLimitTable;
    uint32_t quietTotal;
};

inline uint32_t PackCmy(uint32_t c, uint32_t m, uint32_t y) {
    return c | m << 8 | y << 16;
}

// One pixel: bytes 0..3 of `pixel` are C, M, Y, K, so the solid-black rules are tests of the
// whole word, and C, M, Y stay the word's bytes 0..2 unless a step changes them.
template <class P>
[[gnu::always_inline]] inline uint32_t ConvertPixelWord(uint32_t pixel, const PixelTables& t) {
    constexpr uint32_t kFullCmy = 0x00FFFFFFu;  // C = M = Y = 255
    bool solid = false;
    if constexpr (P::kRule == SolidRule::kRuleA) {
        solid = pixel == kFullCmy;  // and K = 0
    } else if constexpr (P::kRule == SolidRule::kRuleB) {
        solid = (pixel & kFullCmy) == kFullCmy || pixel >= 0xFF000000u;  // or K = 255
    }
    uint32_t c = pixel & 0xFFu;
    uint32_t m = (pixel >> 8) & 0xFFu;
    uint32_t y = (pixel >> 16) & 0xFFu;
    uint32_t k = pixel >> 24;
    uint32_t cmy = pixel & kFullCmy;
    if (solid) {
        c = 0;
        m = 0;
        y = 0;
        k = 255;
        cmy = 0;
    } else {
        if constexpr (P::kGenerates || P::kRemoves) {
            // C and M ordered by one comparison, then each end against Y.
            const uint32_t lower = std::min(c, m);
            const uint32_t upper = std::max(c, m);
            const uint32_t mn = std::min(lower, y);
            const uint32_t mx = std::max(upper, y);
            if constexpr (P::kGenerates) {
                k = DeriveBlack(t.blackSteps[mn], mx);  // from C, M, Y before removal
            }
            if constexpr (P::kRemoves) {
                RemoveGray(c, m, y, mn, mx);
                cmy = PackCmy(c, m, y);
            }
        }
        if (CapInk(c, m, y, k, t.inkLimitTable, t.quietTotal)) {
            cmy = PackCmy(c, m, y);
        }
    }
    if constexpr (P::kAppliesCurves) {
        const uint32_t curvedK = t.curves[3][k];
        return PackCmy(t.curves[0][c], t.curves[1][m], t.curves[2][y]) | curvedK << 24;
    }
    return cmy | k << 24;
}

}  // namespace veldrina::black
