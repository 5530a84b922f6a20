/*
 * Gives each combination of input count, output count and entry width its own function by
 * instantiating Interpolate. All eight share one signature, so KernelForCode can return any of
 * them through one pointer type.
 */
#include "link/interpolation_kernels.h"

namespace veldrina {

// Three inputs use four vertices and three fractions. With shift 4, fractions 8, 4, 0 and entries
// 100, 120, 140, 200, the sum is 1600 + 160 + 80 + 0 = 1840, and 1840 >> 4 stores 115.
void Interpolate3In3Out8(uint8_t* out8, IntermediatePixel* out16, const int32_t* sortedFractions,
                         const int32_t* vertices, int32_t shift, const uint8_t* lut) {
    Interpolate<3, 3, 1>(out8, out16, sortedFractions, vertices, shift, lut);
}

void Interpolate3In3Out16(uint8_t* out8, IntermediatePixel* out16, const int32_t* sortedFractions,
                          const int32_t* vertices, int32_t shift, const uint8_t* lut) {
    Interpolate<3, 3, 2>(out8, out16, sortedFractions, vertices, shift, lut);
}

// The fourth output is read at vertices[j] + 3, so a node's four entries must be adjacent.
void Interpolate3In4Out8(uint8_t* out8, IntermediatePixel* out16, const int32_t* sortedFractions,
                         const int32_t* vertices, int32_t shift, const uint8_t* lut) {
    Interpolate<3, 4, 1>(out8, out16, sortedFractions, vertices, shift, lut);
}

void Interpolate3In4Out16(uint8_t* out8, IntermediatePixel* out16, const int32_t* sortedFractions,
                          const int32_t* vertices, int32_t shift, const uint8_t* lut) {
    Interpolate<3, 4, 2>(out8, out16, sortedFractions, vertices, shift, lut);
}

// Four inputs need five vertices and four sorted fractions.
void Interpolate4In3Out8(uint8_t* out8, IntermediatePixel* out16, const int32_t* sortedFractions,
                         const int32_t* vertices, int32_t shift, const uint8_t* lut) {
    Interpolate<4, 3, 1>(out8, out16, sortedFractions, vertices, shift, lut);
}

void Interpolate4In3Out16(uint8_t* out8, IntermediatePixel* out16, const int32_t* sortedFractions,
                          const int32_t* vertices, int32_t shift, const uint8_t* lut) {
    Interpolate<4, 3, 2>(out8, out16, sortedFractions, vertices, shift, lut);
}

void Interpolate4In4Out8(uint8_t* out8, IntermediatePixel* out16, const int32_t* sortedFractions,
                         const int32_t* vertices, int32_t shift, const uint8_t* lut) {
    Interpolate<4, 4, 1>(out8, out16, sortedFractions, vertices, shift, lut);
}

// Largest case: entries of 65535 at shift 12 sum to 268431360, still within int32_t.
void Interpolate4In4Out16(uint8_t* out8, IntermediatePixel* out16, const int32_t* sortedFractions,
                          const int32_t* vertices, int32_t shift, const uint8_t* lut) {
    Interpolate<4, 4, 2>(out8, out16, sortedFractions, vertices, shift, lut);
}

}  // namespace veldrina
