// Simplex interpolation of a link's output channels from n + 1 grid nodes.
//
// Fixed point: fractions are in units of 2^-shift of a cell (shift 3..12) and sorted descending,
// F1 >= F2 >= ... >= Fn, each between 0 and 2^shift. For each output channel c, with e_j the entry
// at index vertices[j] + c (unsigned 8- or 16-bit),
//     sum = e_0 * 2^shift + (e_1 - e_0) * F1 + ... + (e_n - e_(n-1)) * Fn
//         = (2^shift - F1) e_0 + (F1 - F2) e_1 + ... + Fn e_n,
// a combination with non-negative weights that add up to 2^shift. Every partial sum is such a
// combination too, so all of them lie in [0, 65535 * 2^12] and fit a signed 32-bit value. The
// output is sum >> shift, truncated: it lies between the smallest and the largest e_j, so nothing
// is clamped. The low 8 or 16 bits are stored.
#pragma once

#include <cstdint>

#include "common/byte_order.h"
#include "link/custom_link.h"

namespace veldrina {

// The kernel family. Kernels for 8-bit entries write the working pixel out8 (bytes 0..3) and never
// touch out16; kernels for 16-bit entries write the IntermediatePixel out16 and never touch out8;
// the pointer a kernel does not use may be null. A kernel for 3 outputs writes 0 into channel 3.
// `vertices` holds n + 1 entry indices whose entries (plus c < outputs) lie inside `lut`.
using InterpolationKernel = void (*)(uint8_t* out8, IntermediatePixel* out16,
                                     const int32_t* sortedFractions, const int32_t* vertices,
                                     int32_t shift, const uint8_t* lut);

void Interpolate3In3Out8(uint8_t* out8, IntermediatePixel* out16, const int32_t* sortedFractions,
                         const int32_t* vertices, int32_t shift, const uint8_t* lut);
void Interpolate3In3Out16(uint8_t* out8, IntermediatePixel* out16, const int32_t* sortedFractions,
                          const int32_t* vertices, int32_t shift, const uint8_t* lut);
void Interpolate3In4Out8(uint8_t* out8, IntermediatePixel* out16, const int32_t* sortedFractions,
                         const int32_t* vertices, int32_t shift, const uint8_t* lut);
void Interpolate3In4Out16(uint8_t* out8, IntermediatePixel* out16, const int32_t* sortedFractions,
                          const int32_t* vertices, int32_t shift, const uint8_t* lut);
void Interpolate4In3Out8(uint8_t* out8, IntermediatePixel* out16, const int32_t* sortedFractions,
                         const int32_t* vertices, int32_t shift, const uint8_t* lut);
void Interpolate4In3Out16(uint8_t* out8, IntermediatePixel* out16, const int32_t* sortedFractions,
                          const int32_t* vertices, int32_t shift, const uint8_t* lut);
void Interpolate4In4Out8(uint8_t* out8, IntermediatePixel* out16, const int32_t* sortedFractions,
                         const int32_t* vertices, int32_t shift, const uint8_t* lut);
void Interpolate4In4Out16(uint8_t* out8, IntermediatePixel* out16, const int32_t* sortedFractions,
                          const int32_t* vertices, int32_t shift, const uint8_t* lut);

// Grid entry `index` (counted in entries) of a table of EntryBytes-wide entries.
template <int EntryBytes>
inline int32_t GridEntry(const uint8_t* lut, int32_t index) {
    static_assert(EntryBytes == 1 || EntryBytes == 2);
    const uint32_t at = static_cast<uint32_t>(index);
    if constexpr (EntryBytes == 1) {
        return lut[at];
    } else {
        return LoadU16(lut + 2 * static_cast<uint64_t>(at));
    }
}

// The one interpolation arithmetic; the eight kernels and the stages that have it written out in
// place are its instantiations.
template <int Inputs, int Outputs, int EntryBytes>
inline void Interpolate([[maybe_unused]] uint8_t* out8, [[maybe_unused]] IntermediatePixel* out16,
                        const int32_t* sortedFractions, const int32_t* vertices, int32_t shift,
                        const uint8_t* lut) {
    static_assert(Inputs == 3 || Inputs == 4);
    static_assert(Outputs == 3 || Outputs == 4);
    for (int c = 0; c < Outputs; ++c) {
        int32_t previous = GridEntry<EntryBytes>(lut, vertices[0] + c);
        int32_t sum = previous << shift;
        for (int j = 1; j <= Inputs; ++j) {
            const int32_t entry = GridEntry<EntryBytes>(lut, vertices[j] + c);
            sum += (entry - previous) * sortedFractions[j - 1];
            previous = entry;
        }
        const int32_t value = sum >> shift;
        if constexpr (EntryBytes == 1) {
            out8[c] = static_cast<uint8_t>(value);
        } else {
            out16->SetChannel(c, static_cast<uint16_t>(value));
        }
    }
    if constexpr (Outputs == 3) {
        if constexpr (EntryBytes == 1) {
            out8[3] = 0;
        } else {
            out16->SetChannel(3, 0);
        }
    }
}

}  // namespace veldrina
