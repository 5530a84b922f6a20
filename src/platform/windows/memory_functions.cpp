// memcpy, memmove and memset of the kernel-mode DLL, which links no C library: the compiler
// emits calls to them for record copies and for the std:: algorithms it lowers to them, and the
// core calls memcpy itself. Eight bytes at a time through a 64-bit word (two general registers
// on x86), then the tail byte by byte. This file is compiled without loop-pattern
// recognition, so the compiler cannot turn these loops back into calls to themselves.
#include <cstddef>
#include <cstdint>

namespace {

constexpr size_t kWordBytes = 8;
constexpr uint64_t kEveryByte = 0x0101010101010101u;

inline uint64_t LoadWord(const unsigned char* p) {
    uint64_t w;
    __builtin_memcpy(&w, p, kWordBytes);  // a plain unaligned load, never a call
    return w;
}

inline void StoreWord(unsigned char* p, uint64_t w) {
    __builtin_memcpy(p, &w, kWordBytes);
}

// Front to back; safe for overlapping ranges when the destination lies below the source.
void CopyForward(unsigned char* d, const unsigned char* s, size_t n) {
    for (; n >= kWordBytes; n -= kWordBytes, d += kWordBytes, s += kWordBytes) {
        StoreWord(d, LoadWord(s));
    }
    for (; n > 0; --n) {
        *d++ = *s++;
    }
}

// Back to front; safe for overlapping ranges when the destination lies above the source.
void CopyBackward(unsigned char* d, const unsigned char* s, size_t n) {
    d += n;
    s += n;
    for (; n >= kWordBytes; n -= kWordBytes) {
        d -= kWordBytes;
        s -= kWordBytes;
        StoreWord(d, LoadWord(s));
    }
    for (; n > 0; --n) {
        *--d = *--s;
    }
}

}  // namespace

extern "C" void* memcpy(void* dst, const void* src, size_t n) {
    CopyForward(static_cast<unsigned char*>(dst), static_cast<const unsigned char*>(src), n);
    return dst;
}

extern "C" void* memmove(void* dst, const void* src, size_t n) {
    auto* d = static_cast<unsigned char*>(dst);
    const auto* s = static_cast<const unsigned char*>(src);
    if (reinterpret_cast<uintptr_t>(d) - reinterpret_cast<uintptr_t>(s) >= n) {
        CopyForward(d, s, n);  // below the source, or no overlap
    } else {
        CopyBackward(d, s, n);
    }
    return dst;
}

extern "C" void* memset(void* dst, int value, size_t n) {
    auto* d = static_cast<unsigned char*>(dst);
    const auto byte = static_cast<unsigned char>(value);
    const uint64_t word = byte * kEveryByte;
    for (; n >= kWordBytes; n -= kWordBytes, d += kWordBytes) {
        StoreWord(d, word);
    }
    for (; n > 0; --n) {
        *d++ = byte;
    }
    return dst;
}
