// Black generation and under-colour removal: derives K from C, M and Y, removes the gray
// component, limits the total ink and applies the four output curves. Unsigned integer
// arithmetic only; quotients go through the reciprocal table.
#pragma once

#include <cstdint>

#include "black/black_gen_params.h"
#include "veldrina/transform_image.h"

namespace veldrina {

// blackFlags bits.
inline constexpr uint32_t kBlackUnderColorRemoval =
    VELDRINA_BLACK_REMOVE_UNDER_COLOR;                                 // RemoveUnderColor
inline constexpr uint32_t kBlackGeneration = VELDRINA_BLACK_GENERATE;  // ComputeBlack
inline constexpr uint32_t kSolidBlackRuleB =
    VELDRINA_BLACK_SOLID_RULE_B;  // C=M=Y=255, or K=255: pure K
inline constexpr uint32_t kSolidBlackRuleA =
    VELDRINA_BLACK_SOLID_RULE_A;  // C=M=Y=255 with K=0: pure K; beats rule B

// Pixel arrangements of GenerateBlack.
inline constexpr int32_t kBlackLayoutInterleaved = 0;  // c: 4-byte working pixels
inline constexpr int32_t kBlackLayoutPlanar = 1;       // c, m, y, k: one byte per pixel each
inline constexpr int32_t kBlackBadLayout = -2;

// R[n] = floor(65536 / n + 1/2) for n = 2..255; R[0] = R[1] = 0xFFFF.
uint16_t Reciprocal(uint32_t n);

int32_t GenerateBlack(uint8_t* c, uint8_t* m, uint8_t* y, uint8_t* k, int32_t layout,
                      int32_t pixelCount, const BlackGenParams* params);
int32_t BlackGenPixel(uint8_t& c, uint8_t& m, uint8_t& y, uint8_t& k, const BlackGenParams* params);
uint8_t ComputeBlack(uint8_t c, uint8_t m, uint8_t y, const BlackGenParams* params);
void RemoveUnderColor(uint8_t& c, uint8_t& m, uint8_t& y);
void LimitInk(uint8_t& c, uint8_t& m, uint8_t& y, uint8_t k, const BlackGenParams* params);

}  // namespace veldrina
