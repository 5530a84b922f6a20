// The functions veldrina.dll brings in place of a C runtime: memcpy, memmove and memset, and on
// x86 the 64-bit division helpers. This program is linked with the DLL's own definitions, so
// they serve every call in it (GoogleTest's included); the cases call them through volatile
// pointers so that each really is a call, at every length and misalignment around a word.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

using CopyFunction = void* (*)(void*, const void*, size_t);
CopyFunction volatile gMemcpy = std::memcpy;
CopyFunction volatile gMemmove = std::memmove;
void* (*volatile gMemset)(void*, int, size_t) = std::memset;

constexpr size_t kSpan = 64;

std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i) {
        b[i] = static_cast<uint8_t>(i * 29 + 7);
    }
    return b;
}

TEST(RuntimeFunctions, CopyEveryLengthAndAlignment) {
    const std::vector<uint8_t> source = Pattern(kSpan);
    for (size_t from = 0; from < 9; ++from) {
        for (size_t to = 0; to < 9; ++to) {
            for (size_t n = 0; from + n <= 40 && to + n <= 40; ++n) {
                std::vector<uint8_t> dst(kSpan, 0xEE);
                std::vector<uint8_t> expected = dst;
                for (size_t i = 0; i < n; ++i) {
                    expected[to + i] = source[from + i];
                }
                EXPECT_EQ(gMemcpy(dst.data() + to, source.data() + from, n), dst.data() + to);
                ASSERT_EQ(dst, expected) << "from " << from << " to " << to << ", " << n;
            }
        }
    }
}

// Overlapping ranges in both directions: the bytes land as if copied through a spare buffer.
TEST(RuntimeFunctions, MoveOverlappingRangesEitherWay) {
    for (size_t from = 0; from < 20; ++from) {
        for (size_t to = 0; to < 20; ++to) {
            for (size_t n = 0; n <= 40; ++n) {
                std::vector<uint8_t> buffer = Pattern(kSpan);
                std::vector<uint8_t> expected = buffer;
                const std::vector<uint8_t> spare(buffer.begin() + static_cast<ptrdiff_t>(from),
                                                 buffer.begin() + static_cast<ptrdiff_t>(from + n));
                for (size_t i = 0; i < n; ++i) {
                    expected[to + i] = spare[i];
                }
                EXPECT_EQ(gMemmove(buffer.data() + to, buffer.data() + from, n),
                          buffer.data() + to);
                ASSERT_EQ(buffer, expected) << "from " << from << " to " << to << ", " << n;
            }
        }
    }
}

TEST(RuntimeFunctions, SetEveryLengthAndAlignment) {
    for (int value : {0x00, 0x5A, 0xFF, 0x1A5}) {  // only the low byte counts
        for (size_t at = 0; at < 9; ++at) {
            for (size_t n = 0; at + n <= 40; ++n) {
                std::vector<uint8_t> dst = Pattern(kSpan);
                std::vector<uint8_t> expected = dst;
                for (size_t i = 0; i < n; ++i) {
                    expected[at + i] = static_cast<uint8_t>(value);
                }
                EXPECT_EQ(gMemset(dst.data() + at, value, n), dst.data() + at);
                ASSERT_EQ(dst, expected) << "value " << value << " at " << at << ", " << n;
            }
        }
    }
}

#if defined(__i386__)
// 64-bit quotients and remainders on x86, where the compiler calls the helpers for / and %.
// Every pair must satisfy n = q d + r with |r| < |d| and r of n's sign (or 0), as C defines
// truncating division; the pairs span small and full-width operands of both signs.
uint64_t volatile gSeed = 0x9E3779B97F4A7C15u;

uint64_t Next(uint64_t& x) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
}

TEST(RuntimeFunctions, DivisionHelpersOnX86) {
    uint64_t x = gSeed;
    for (int i = 0; i < 20000; ++i) {
        const uint64_t a = Next(x) >> (Next(x) % 64);
        uint64_t b = Next(x) >> (Next(x) % 64);
        if (b == 0) {
            b = 1;
        }
        const uint64_t q = a / b, r = a % b;
        ASSERT_TRUE(q * b + r == a && r < b) << a << " / " << b;

        const auto sa = static_cast<int64_t>(a) >> 1, sb = static_cast<int64_t>(b) >> 1 | 1;
        for (const auto& [n, d] :
             {std::pair{sa, sb}, std::pair{-sa, sb}, std::pair{sa, -sb}, std::pair{-sa, -sb}}) {
            const int64_t sq = n / d, sr = n % d;
            ASSERT_EQ(sq * d + sr, n) << n << " / " << d;
            ASSERT_TRUE(sr == 0 || (sr < 0) == (n < 0)) << n << " % " << d;
            ASSERT_LT(sr < 0 ? -sr : sr, d < 0 ? -d : d);
        }
    }
    const uint64_t volatile top = UINT64_MAX;
    const int64_t volatile low = INT64_MIN;
    EXPECT_EQ(top / 1, UINT64_MAX);
    EXPECT_EQ(top / top, 1u);
    EXPECT_EQ(top % 10, 5u);
    EXPECT_EQ(low / 2, INT64_MIN / 2);
    EXPECT_EQ(low % 7, -1);  // -2^63 = -1317624576693539401 x 7 - 1
    const int64_t volatile seven = 7;
    EXPECT_EQ(-seven / 2, -3);
    EXPECT_EQ(-seven % 2, -1);
    EXPECT_EQ(seven / -2, -3);
    EXPECT_EQ(seven % -2, 1);
}
#endif

}  // namespace
