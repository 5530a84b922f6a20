// Black generation, under-colour removal, ink limit and output curves: the entry points on rows
// and on single pixels. The procedures themselves are in black_pixel.h, the row loops and the
// choice between them in black_plan.cpp.
#include "black/black_generation.h"

#include <algorithm>

#include "black/black_pixel.h"
#include "black/black_plan.h"
#include "black/reciprocals.h"
#include "common/byte_order.h"

namespace veldrina {
namespace {

// One pixel of four separate channel arrays, read and written one byte per array in the order
// C, M, Y, K, as a working-pixel word.
uint32_t LoadPlanar(uint8_t* const channel[4], int64_t i) {
    return uint32_t{channel[0][i]} | uint32_t{channel[1][i]} << 8 | uint32_t{channel[2][i]} << 16 |
           uint32_t{channel[3][i]} << 24;
}

void StorePlanar(uint8_t* const channel[4], int64_t i, uint32_t pixel) {
    for (int ch = 0; ch < 4; ++ch) {
        channel[ch][i] = static_cast<uint8_t>(pixel >> (8 * ch));
    }
}

// The planar arrangement pixel by pixel through the plan's procedure; a pixel whose bytes equal
// the previous pixel's input takes its result.
void ConvertPlanar(uint8_t* const channel[4], int32_t pixelCount, const BlackPlan& plan) {
    uint32_t lastIn = 0;
    uint32_t lastOut = 0;
    for (int64_t i = 0; i < pixelCount; ++i) {
        const uint32_t in = LoadPlanar(channel, i);
        if (i == 0 || in != lastIn) {
            uint8_t pixel[4];
            StoreU32(pixel, in);
            plan.convert(pixel, 1, plan);
            lastIn = in;
            lastOut = LoadU32(pixel);
        }
        StorePlanar(channel, i, lastOut);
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
    const BlackPlan plan = PlanBlackGeneration(params);
    if (layout == kBlackLayoutInterleaved) {
        plan.convert(c, pixelCount, plan);
    } else {
        uint8_t* const channel[4] = {c, m, y, k};
        ConvertPlanar(channel, pixelCount, plan);
    }
    return 0;
}

int32_t BlackGenPixel(uint8_t& c, uint8_t& m, uint8_t& y, uint8_t& k,
                      const BlackGenParams* params) {
    uint8_t* const channel[4] = {&c, &m, &y, &k};
    ConvertPlanar(channel, 1, PlanBlackGeneration(params));
    return 0;
}

uint8_t ComputeBlack(uint8_t c, uint8_t m, uint8_t y, const BlackGenParams* params) {
    const uint32_t step = black::BlackStep(params->blackTable, std::min({c, m, y}));
    return static_cast<uint8_t>(black::DeriveBlack(step, std::max({c, m, y})));
}

void RemoveUnderColor(uint8_t& c, uint8_t& m, uint8_t& y) {
    uint32_t cc = c;
    uint32_t mm = m;
    uint32_t yy = y;
    black::RemoveGray(cc, mm, yy, std::min({cc, mm, yy}), std::max({cc, mm, yy}));
    c = static_cast<uint8_t>(cc);
    m = static_cast<uint8_t>(mm);
    y = static_cast<uint8_t>(yy);
}

void LimitInk(uint8_t& c, uint8_t& m, uint8_t& y, uint8_t k, const BlackGenParams* params) {
    uint32_t cc = c;
    uint32_t mm = m;
    uint32_t yy = y;
    black::CapInk(cc, mm, yy, k, params->inkLimitTable, 0);  // every pixel against its K
    c = static_cast<uint8_t>(cc);
    m = static_cast<uint8_t>(mm);
    y = static_cast<uint8_t>(yy);
}

}  // namespace veldrina
