// Reciprocals in 16 fraction bits, so that black generation divides by byte-sized values without
// a division. Read-only tables made by the compiler.
#pragma once

#include <cstdint>

namespace veldrina {

// The library's reciprocal table: R[n] = floor(65536 / n + 1/2) for n = 2..255, and R[0] =
// R[1] = 0xFFFF.
struct ReciprocalTable {
    uint16_t r[256];
};
constexpr ReciprocalTable MakeReciprocalTable() {
    ReciprocalTable t{};
    t.r[0] = 0xFFFF;
    t.r[1] = 0xFFFF;
    for (uint32_t n = 2; n < 256; ++n) {
        t.r[n] = static_cast<uint16_t>((65536u + n / 2) / n);
    }
    return t;
}
inline constexpr ReciprocalTable kReciprocals = MakeReciprocalTable();

// The same fractions with 1/1 exact: U[n] = R[n] for n = 2..255, U[1] = U[0] = 65536. Where the
// products of black generation and under-colour removal have a factor of 1 or 0 beside the
// fraction, 65536 gives the results that the procedures define for those ends by their own
// rules, so the pixel procedures need no branch for them (black_pixel.h).
struct UnitFractionTable {
    uint32_t u[256];
};
constexpr UnitFractionTable MakeUnitFractionTable() {
    UnitFractionTable t{};
    t.u[0] = 65536;
    t.u[1] = 65536;
    for (uint32_t n = 2; n < 256; ++n) {
        t.u[n] = kReciprocals.r[n];
    }
    return t;
}
inline constexpr UnitFractionTable kUnitFractions = MakeUnitFractionTable();

}  // namespace veldrina
