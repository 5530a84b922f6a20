// Choosing the black-generation procedure of a block, and the two row loops it can be run by:
// one for procedures that pass most pixels through unchanged (tested sixteen and four pixels at
// a time on their total ink), one that converts every pixel and takes runs of a repeated pixel
// at once.
#include "black/black_plan.h"

#include <algorithm>

#include "black/black_generation.h"
#include "common/byte_order.h"

namespace veldrina {
namespace {

using black::ConvertPixelWord;
using black::PixelTables;
using black::Procedure;
using black::SolidRule;

constexpr int64_t kPixelBytes = 4;

template <class P>
void ConvertEach(uint8_t* p, int64_t count, const PixelTables& t) {
    for (int64_t i = 0; i < count; ++i, p += kPixelBytes) {
        StoreU32(p, ConvertPixelWord<P>(LoadU32(p), t));
    }
}

// ---- Pixels passed through -------------------------------------------------------------------
//
// Two pixels in a 64-bit word: their bytes C, M, Y, K added in 16-bit lanes to C + M and Y + K,
// then the multiply by 0x10001 adds each pixel's two lanes into its upper one, lanes 1 and 3 (no
// lane exceeds 1020, so nothing carries). A bias of 0x7FFF - untouched in those lanes sets their
// top bit exactly when a total exceeds the untouched total. The byte-wise OR of several words is at
// least every pixel it covers in each byte, so one test of the OR clears all of them at once.

constexpr uint64_t kEvenBytes = 0x00FF00FF00FF00FFull;
constexpr uint64_t kTotalTopBits = 0x8000000080000000ull;
constexpr uint32_t kLargestTotal = 4 * 255;

uint64_t TotalBias(uint32_t untouchedTotal) {
    const uint64_t b = 0x7FFFu - std::min(untouchedTotal, kLargestTotal);
    return b << 16 | b << 48;
}

// Non-zero when a pixel of `pair` has a total above the untouched total.
[[gnu::always_inline]] inline uint64_t AboveUntouched(uint64_t pair, uint64_t bias) {
    const uint64_t lanes = (pair & kEvenBytes) + ((pair >> 8) & kEvenBytes);
    return (lanes * 0x10001u + bias) & kTotalTopBits;
}

template <class P>
void PassThroughRow(uint8_t* pixels, int32_t pixelCount, const BlackPlan& plan) {
    const PixelTables t = TablesOf(plan);
    const uint64_t bias = TotalBias(plan.untouchedTotal);
    const int64_t count = std::max<int64_t>(pixelCount, 0);
    uint8_t* p = pixels;
    // Four pixels: converted one by one when any of them is above the untouched total.
    auto four = [&](uint8_t* q) {
        if ((AboveUntouched(LoadU64(q), bias) | AboveUntouched(LoadU64(q + 8), bias)) != 0) {
            ConvertEach<P>(q, 4, t);
        }
    };
    for (uint8_t* const blocksEnd = p + count / 16 * 16 * kPixelBytes; p != blocksEnd;
         p += 16 * kPixelBytes) {
        uint64_t any = LoadU64(p);
        for (int i = 1; i < 8; ++i) {
            any |= LoadU64(p + 8 * i);
        }
        if (any == 0 || AboveUntouched(any, bias) == 0) {  // white paper, or all within
            continue;
        }
        for (int i = 0; i < 4; ++i) {
            four(p + 4 * kPixelBytes * i);
        }
    }
    for (int64_t i = count % 16 / 4; i > 0; --i, p += 4 * kPixelBytes) {
        four(p);
    }
    ConvertEach<P>(p, count % 4, t);
}

// ---- Every pixel converted -------------------------------------------------------------------
//
// Pixels as 32-bit words: the comparison with the previous pixel is one compare. Once a pixel
// repeats the one before it, the rest of the run goes four pixels at a time as two 64-bit words,
// each compared with the repeated pixel in both halves, and sixteen at a time once four were
// equal; a run whose result is its own input is not stored. Pixels that differ from their
// neighbour never look ahead.

// `p` repeats `in`, whose result is `out`: gives it and the rest of the run `out`, and returns
// the run's last pixel.
template <bool kStore>
uint8_t* FinishRun(uint8_t* p, uint8_t* const end, uint32_t in, uint32_t out) {
    const uint64_t runIn = uint64_t{in} * 0x100000001u;
    const uint64_t runOut = uint64_t{out} * 0x100000001u;
    auto equal = [&](uint8_t* q, int words) {
        uint64_t diff = 0;
        for (int i = 0; i < words; ++i) {
            diff |= LoadU64(q + 8 * i) ^ runIn;
        }
        return diff == 0;
    };
    auto store = [&](uint8_t* q, int words) {
        if constexpr (kStore) {
            for (int i = 0; i < words; ++i) {
                StoreU64(q + 8 * i, runOut);
            }
        }
    };
    if constexpr (kStore) {
        StoreU32(p, out);
    }
    if (end - p <= 4 * kPixelBytes || !equal(p + 4, 2)) {
        return p;  // a short run
    }
    store(p + 4, 2);
    p += 4 * kPixelBytes;
    while (end - p > 16 * kPixelBytes && equal(p + 4, 8)) {
        store(p + 4, 8);
        p += 16 * kPixelBytes;
    }
    while (end - p > 4 * kPixelBytes && equal(p + 4, 2)) {
        store(p + 4, 2);
        p += 4 * kPixelBytes;
    }
    return p;
}

template <class P>
void ConvertingRow(uint8_t* pixels, int32_t pixelCount, const BlackPlan& plan) {
    if (pixelCount <= 0) {
        return;
    }
    const PixelTables t = TablesOf(plan);
    uint8_t* p = pixels;
    uint8_t* const end = p + kPixelBytes * static_cast<int64_t>(pixelCount);
    uint32_t lastIn = ~LoadU32(p);  // unlike the first pixel, which is therefore converted
    uint32_t lastOut = 0;
    for (; p != end; p += kPixelBytes) {
        const uint32_t in = LoadU32(p);
        if (in == lastIn) [[unlikely]] {
            p = lastOut == lastIn ? FinishRun<false>(p, end, lastIn, lastOut)
                                  : FinishRun<true>(p, end, lastIn, lastOut);
            continue;
        }
        lastIn = in;
        lastOut = ConvertPixelWord<P>(in, t);
        StoreU32(p, lastOut);
    }
}

// ---- The choice ------------------------------------------------------------------------------

template <bool kGenerate, bool kRemove, SolidRule kSolid, bool kCurves>
BlackRowConverter ConverterFor() {
    using P = Procedure<kGenerate, kRemove, kSolid, kCurves>;
    if constexpr (P::kPassesThrough) {
        return PassThroughRow<P>;
    } else {
        return ConvertingRow<P>;
    }
}

template <bool kGenerate, bool kRemove, SolidRule kSolid>
BlackRowConverter ConverterFor(bool curves) {
    return curves ? ConverterFor<kGenerate, kRemove, kSolid, true>()
                  : ConverterFor<kGenerate, kRemove, kSolid, false>();
}

template <bool kGenerate, bool kRemove>
BlackRowConverter ConverterFor(SolidRule rule, bool curves) {
    switch (rule) {
        case SolidRule::kRuleA:
            return ConverterFor<kGenerate, kRemove, SolidRule::kRuleA>(curves);
        case SolidRule::kRuleB:
            return ConverterFor<kGenerate, kRemove, SolidRule::kRuleB>(curves);
        default:
            return ConverterFor<kGenerate, kRemove, SolidRule::kNone>(curves);
    }
}

BlackRowConverter ConverterFor(bool generate, bool remove, SolidRule rule, bool curves) {
    if (generate) {
        return remove ? ConverterFor<true, true>(rule, curves)
                      : ConverterFor<true, false>(rule, curves);
    }
    return remove ? ConverterFor<false, true>(rule, curves)
                  : ConverterFor<false, false>(rule, curves);
}

bool IsIdentity(const uint8_t* curve) {
    // Bytes 8j .. 8j + 7 of the identity are 8j + 0 .. 8j + 7.
    uint64_t expected = 0x0706050403020100ull;
    for (int j = 0; j < 32; ++j, expected += 0x0808080808080808ull) {
        if (LoadU64(curve + 8 * j) != expected) {
            return false;
        }
    }
    return true;
}

// The greatest total C + M + Y + K that is within the ink limit at every K: the least of
// limit(K) + K, with limit(K) = (inkLimitTable[K] - K) mod 65536.
uint32_t QuietTotal(const uint8_t* inkLimitTable) {
    uint32_t quiet = UINT32_MAX;
    for (uint32_t k = 0; k < 256; ++k) {
        const uint32_t limit = (black::Table16(inkLimitTable, k) - k) & 0xFFFFu;
        quiet = std::min(quiet, limit + k);
    }
    return quiet;
}

}  // namespace

BlackPlan PlanBlackGeneration(const BlackGenParams* params) {
    BlackPlan plan{};
    PixelTables& t = plan.tables;
    t.curves[0] = params->cyanCurve;
    t.curves[1] = params->magentaCurve;
    t.curves[2] = params->yellowCurve;
    t.curves[3] = params->blackCurve;
    t.inkLimitTable = params->inkLimitTable;
    for (uint32_t mn = 0; mn < 256; ++mn) {
        plan.blackSteps[mn] = black::BlackStep(params->blackTable, mn);
    }
    t.quietTotal = QuietTotal(params->inkLimitTable);

    const uint32_t flags = params->blackFlags;
    SolidRule rule = SolidRule::kNone;
    uint32_t untouched = std::min(t.quietTotal, kLargestTotal);
    if ((flags & kSolidBlackRuleA) != 0) {
        rule = SolidRule::kRuleA;
        untouched = std::min(untouched, 3u * 255 - 1);  // (255, 255, 255, 0) is taken
    } else if ((flags & kSolidBlackRuleB) != 0) {
        rule = SolidRule::kRuleB;
        untouched = std::min(untouched, 255u - 1);  // any K of 255 is taken
    }
    plan.untouchedTotal = untouched;
    const bool curves = !(IsIdentity(t.curves[0]) && IsIdentity(t.curves[1]) &&
                          IsIdentity(t.curves[2]) && IsIdentity(t.curves[3]));
    plan.convert = ConverterFor((flags & kBlackGeneration) != 0,
                                (flags & kBlackUnderColorRemoval) != 0, rule, curves);
    return plan;
}

}  // namespace veldrina
