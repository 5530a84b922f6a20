// Black generation, under-colour removal, ink limit and output curves, per pixel.
#include "black/black_generation.h"

#include <algorithm>

#include "common/byte_order.h"

namespace veldrina {
namespace {

// Quotients are products with R[n] in 16 fraction bits; kHalf rounds them to nearest.
constexpr uint32_t kReciprocalShift = 16;
constexpr uint32_t kHalf = 1u << (kReciprocalShift - 1);

uint16_t Table16(const uint8_t* table, uint32_t index) {
    return LoadU16(table + 2 * index);
}

// R[n] = floor(65536 / n + 1/2) for n = 2..255, R[0] = R[1] = 0xFFFF; read-only, made by the
// compiler, so that no pixel divides.
struct ReciprocalTable {
    uint16_t r[256];
};
constexpr ReciprocalTable MakeReciprocals() {
    ReciprocalTable t{};
    t.r[0] = 0xFFFF;
    t.r[1] = 0xFFFF;
    for (uint32_t n = 2; n < 256; ++n) {
        t.r[n] = static_cast<uint16_t>((65536u + n / 2) / n);
    }
    return t;
}
constexpr ReciprocalTable kReciprocals = MakeReciprocals();

uint32_t ReciprocalOf(uint32_t n) {  // n <= 255
    return kReciprocals.r[n];
}

// The steps of one pixel on values held in registers; the exported single-step functions below
// are these same steps.

// K from the smallest and largest of C, M, Y through the black table.
[[gnu::always_inline]] inline uint32_t DeriveBlack(uint32_t c, uint32_t m, uint32_t y,
                                                   const BlackGenParams* params) {
    const uint32_t mn = std::min({c, m, y});
    const uint32_t mx = std::max({c, m, y});
    const uint16_t entry = Table16(params->blackTable, mn);
    const uint32_t hi = entry >> 8;     // K of a neutral colour
    const uint32_t lo = entry & 0xFFu;  // K at full saturation
    if (mn == 255) {
        return hi;
    }
    const uint32_t n = 255 - mn;
    if (n == 1) {
        return mx == 254 ? hi : lo;
    }
    const uint32_t a = 255 - mx;
    const uint32_t d = (hi - lo) & 0xFFu;
    // d x a <= 65025 and R[n] <= 32768: the product fits 32 bits. Truncated, not rounded.
    return (lo + ((d * a * ReciprocalOf(n)) >> kReciprocalShift)) & 0xFFu;
}

// Removes the gray component of C, M, Y in proportion to how neutral the colour is.
[[gnu::always_inline]] inline void RemoveGray(uint32_t& c, uint32_t& m, uint32_t& y) {
    const uint32_t hi = std::max({c, m, y});
    const uint32_t lo = std::min({c, m, y});
    if (lo == 255) {
        c = m = y = 0;
        return;
    }
    const uint32_t d = hi - lo;
    const uint32_t n = 255 - lo;

    // Each channel by its rank; channels of equal value get equal results. The largest and the
    // smallest are worked out once; at most one channel lies strictly between them.
    uint32_t hiOut;
    uint32_t loOut;
    if (n == 1) {
        hiOut = d != 0 ? 255u : 0u;
        loOut = d != 0 ? lo : 0u;
    } else {
        const uint32_t rn = ReciprocalOf(n);
        hiOut = (d * 255 * rn + kHalf) >> kReciprocalShift;
        loOut = (d * lo * rn + kHalf) >> kReciprocalShift;
    }
    auto convert = [&](uint32_t v) -> uint32_t {
        if (v == hi) {
            return hiOut;
        }
        if (v == lo) {
            return loOut;
        }
        // The middle value, stretched to the range lo..255 of the removed colour. d >= 2 here:
        // lo < v < hi.
        const uint32_t midStretched =
            ((((v - lo) * n) * ReciprocalOf(d) + kHalf) >> kReciprocalShift) + lo;
        if (n == 1) {
            return midStretched;
        }
        return (midStretched * d * ReciprocalOf(n) + kHalf) >> kReciprocalShift;
    };
    c = convert(c) & 0xFFu;
    m = convert(m) & 0xFFu;
    y = convert(y) & 0xFFu;
}

// Lowers C, M and Y by five sixteenths of what their total exceeds the ink limit at K.
[[gnu::always_inline]] inline void CapInk(uint32_t& c, uint32_t& m, uint32_t& y, uint32_t k,
                                          const BlackGenParams* params) {
    const uint32_t limit = (Table16(params->inkLimitTable, k) - k) & 0xFFFFu;
    const uint32_t sum = c + m + y;
    if (sum <= limit) {
        return;
    }
    const uint32_t excess = sum - limit;
    const uint32_t r = (excess >> 4) + (excess >> 2);  // five sixteenths, truncated twice
    c = c < r ? 0 : c - r;
    m = m < r ? 0 : m - r;
    y = y < r ? 0 : y - r;
}

// One per-pixel procedure with and without the K-derivation steps, chosen once per call; the
// shorter one is the same procedure with bits 0 and 1 known to be clear. Bytes 0..3 of `pixel`
// are C, M, Y, K, so that the solid-black rules are tests of the whole word.
template <bool kDerive>
[[gnu::always_inline]] inline uint32_t ConvertPixelWord(uint32_t pixel,
                                                        const BlackGenParams* params) {
    constexpr uint32_t kFullCmy = 0x00FFFFFFu;  // C = M = Y = 255
    const uint32_t flags = params->blackFlags;
    bool solid = false;
    if ((flags & kSolidBlackRuleA) != 0) {
        solid = pixel == kFullCmy;  // and K = 0
    } else if ((flags & kSolidBlackRuleB) != 0) {
        solid = (pixel & kFullCmy) == kFullCmy || pixel >= 0xFF000000u;  // or K = 255
    }
    uint32_t c = pixel & 0xFFu;
    uint32_t m = (pixel >> 8) & 0xFFu;
    uint32_t y = (pixel >> 16) & 0xFFu;
    uint32_t k = pixel >> 24;
    if (solid) {
        c = 0;
        m = 0;
        y = 0;
        k = 255;
    } else {
        if constexpr (kDerive) {
            if ((flags & kBlackGeneration) != 0) {
                k = DeriveBlack(c, m, y, params);
            }
            if ((flags & kBlackUnderColorRemoval) != 0) {
                RemoveGray(c, m, y);
            }
        }
        CapInk(c, m, y, k, params);
    }
    return uint32_t{params->cyanCurve[c]} | uint32_t{params->magentaCurve[m]} << 8 |
           uint32_t{params->yellowCurve[y]} << 16 | uint32_t{params->blackCurve[k]} << 24;
}

template <bool kDerive>
void ConvertPixel(uint8_t* c, uint8_t* m, uint8_t* y, uint8_t* k, const BlackGenParams* params) {
    const uint32_t in = uint32_t{*c} | uint32_t{*m} << 8 | uint32_t{*y} << 16 | uint32_t{*k} << 24;
    const uint32_t out = ConvertPixelWord<kDerive>(in, params);
    *c = static_cast<uint8_t>(out);
    *m = static_cast<uint8_t>(out >> 8);
    *y = static_cast<uint8_t>(out >> 16);
    *k = static_cast<uint8_t>(out >> 24);
}

// Pixels of the row by index, in either arrangement: pointer to channel ch of pixel i.
struct Interleaved {
    uint8_t* row;
    uint8_t* At(int32_t i, int ch) const { return row + 4 * static_cast<int64_t>(i) + ch; }
};
struct Planar {
    uint8_t* channel[4];
    uint8_t* At(int32_t i, int ch) const { return channel[ch] + i; }
};

template <typename Row, bool kDerive>
void ConvertRow(const Row& row, int32_t pixelCount, const BlackGenParams* params) {
    uint8_t lastIn[4] = {};
    uint8_t lastOut[4] = {};
    for (int32_t i = 0; i < pixelCount; ++i) {
        uint8_t* p[4] = {row.At(i, 0), row.At(i, 1), row.At(i, 2), row.At(i, 3)};
        const uint8_t in[4] = {*p[0], *p[1], *p[2], *p[3]};
        if (i > 0 && std::equal(in, in + 4, lastIn)) {
            for (int ch = 0; ch < 4; ++ch) {
                *p[ch] = lastOut[ch];
            }
            continue;
        }
        ConvertPixel<kDerive>(p[0], p[1], p[2], p[3], params);
        for (int ch = 0; ch < 4; ++ch) {
            lastIn[ch] = in[ch];
            lastOut[ch] = *p[ch];
        }
    }
}

// Interleaved pixels as 32-bit words: the comparison with the previous pixel is one compare.
// Once a pixel repeats the one before it, the rest of the run goes four pixels at a time as two
// 64-bit words, each compared with the repeated pixel in both halves (the pattern is the same in
// either half, so the byte order of the word does not matter). Pixels that differ from their
// neighbour never look ahead.
template <bool kDerive>
void ConvertRow(const Interleaved& row, int32_t pixelCount, const BlackGenParams* params) {
    uint8_t* p = row.row;
    uint8_t* const end = p + 4 * static_cast<int64_t>(pixelCount);  // pixelCount >= 1
    uint32_t lastIn = ~LoadU32(p);  // unlike the first pixel, which is therefore converted
    uint32_t lastOut = 0;
    for (; p != end; p += 4) {
        const uint32_t in = LoadU32(p);
        if (in != lastIn) {
            lastIn = in;
            lastOut = ConvertPixelWord<kDerive>(in, params);
            StoreU32(p, lastOut);
            continue;
        }
        StoreU32(p, lastOut);
        const uint64_t runIn = uint64_t{lastIn} * 0x100000001u;
        const uint64_t runOut = uint64_t{lastOut} * 0x100000001u;
        while (end - p > 16 && ((LoadU64(p + 4) ^ runIn) | (LoadU64(p + 12) ^ runIn)) == 0) {
            StoreU64(p + 4, runOut);
            StoreU64(p + 12, runOut);
            p += 16;
        }
    }
}

void ConvertRows(const Interleaved& row, int32_t pixelCount, const BlackGenParams* params) {
    if ((params->blackFlags & (kBlackUnderColorRemoval | kBlackGeneration)) != 0) {
        ConvertRow<true>(row, pixelCount, params);
    } else {
        ConvertRow<false>(row, pixelCount, params);
    }
}

void ConvertRows(const Planar& row, int32_t pixelCount, const BlackGenParams* params) {
    if ((params->blackFlags & (kBlackUnderColorRemoval | kBlackGeneration)) != 0) {
        ConvertRow<Planar, true>(row, pixelCount, params);
    } else {
        ConvertRow<Planar, false>(row, pixelCount, params);
    }
}

}  // namespace

uint16_t Reciprocal(uint32_t n) {
    if (n > 255) {
        return static_cast<uint16_t>((65536u + n / 2) / n);  // floor(65536 / n + 1/2)
    }
    return kReciprocals.r[n];
}

int32_t GenerateBlack(uint8_t* c, uint8_t* m, uint8_t* y, uint8_t* k, int32_t layout,
                      int32_t pixelCount, const BlackGenParams* params) {
    if (layout != kBlackLayoutInterleaved && layout != kBlackLayoutPlanar) {
        return kBlackBadLayout;
    }
    if (pixelCount <= 0) {
        return 0;
    }
    if (layout == kBlackLayoutInterleaved) {
        ConvertRows(Interleaved{c}, pixelCount, params);
    } else {
        ConvertRows(Planar{{c, m, y, k}}, pixelCount, params);
    }
    return 0;
}

int32_t BlackGenPixel(uint8_t& c, uint8_t& m, uint8_t& y, uint8_t& k,
                      const BlackGenParams* params) {
    ConvertPixel<true>(&c, &m, &y, &k, params);
    return 0;
}

uint8_t ComputeBlack(uint8_t c, uint8_t m, uint8_t y, const BlackGenParams* params) {
    return static_cast<uint8_t>(DeriveBlack(c, m, y, params));
}

void RemoveUnderColor(uint8_t& c, uint8_t& m, uint8_t& y) {
    uint32_t cc = c;
    uint32_t mm = m;
    uint32_t yy = y;
    RemoveGray(cc, mm, yy);
    c = static_cast<uint8_t>(cc);
    m = static_cast<uint8_t>(mm);
    y = static_cast<uint8_t>(yy);
}

void LimitInk(uint8_t& c, uint8_t& m, uint8_t& y, uint8_t k, const BlackGenParams* params) {
    uint32_t cc = c;
    uint32_t mm = m;
    uint32_t yy = y;
    CapInk(cc, mm, yy, k, params);
    c = static_cast<uint8_t>(cc);
    m = static_cast<uint8_t>(mm);
    y = static_cast<uint8_t>(yy);
}

}  // namespace veldrina
