// 64-bit division on x86, where the compiler calls helpers for it (__udivdi3 and kin) that
// would otherwise come from libgcc. The core divides in 64 bits only while it sets a call up
// (scaling and stretch steps), never per pixel, so restoring shift-and-subtract division is
// enough: one step per quotient bit. Quotients truncate toward zero and remainders take the
// dividend's sign, as C's / and % do. A zero divisor traps, as the processor's own division
// does.
#include <cstdint>

namespace {

uint64_t DivideUnsigned(uint64_t n, uint64_t d, uint64_t* remainder) {
    if (d == 0) {
        __builtin_trap();
    }
    uint64_t q = 0;
    if (n >= d) {
        const int shift = __builtin_clzll(d) - __builtin_clzll(n);
        d <<= shift;
        for (int i = 0; i <= shift; ++i, d >>= 1) {
            q <<= 1;
            if (n >= d) {
                n -= d;
                q |= 1;
            }
        }
    }
    *remainder = n;
    return q;
}

uint64_t Magnitude(int64_t v) {
    return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
}

uint64_t Signed(uint64_t magnitude, bool negative) {
    return negative ? 0 - magnitude : magnitude;
}

}  // namespace

extern "C" uint64_t __udivdi3(uint64_t n, uint64_t d) {
    uint64_t r;
    return DivideUnsigned(n, d, &r);
}

extern "C" uint64_t __umoddi3(uint64_t n, uint64_t d) {
    uint64_t r;
    DivideUnsigned(n, d, &r);
    return r;
}

extern "C" int64_t __divdi3(int64_t n, int64_t d) {
    uint64_t r;
    const uint64_t q = DivideUnsigned(Magnitude(n), Magnitude(d), &r);
    return static_cast<int64_t>(Signed(q, (n < 0) != (d < 0)));
}

extern "C" int64_t __moddi3(int64_t n, int64_t d) {
    uint64_t r;
    DivideUnsigned(Magnitude(n), Magnitude(d), &r);
    return static_cast<int64_t>(Signed(r, n < 0));
}
