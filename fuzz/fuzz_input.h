// Reads a fuzz input as a sequence of choices. Every reader takes a fixed number of bytes, so the
// seed generator (seed_gen.cpp) can lay out an input that makes exactly the choices it wants;
// past the end of the input every read gives 0, so short inputs are still whole cases.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define VFUZZ_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VFUZZ_ASAN 1
#endif
#endif
#if VFUZZ_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace vfuzz {

// The width in bytes that Below(n) reads for a bound n.
inline size_t BoundWidth(uint64_t n) {
    return n <= 0x100 ? 1 : n <= 0x10000 ? 2 : 4;
}

class Input {
  public:
    static constexpr size_t kExpandPeriod = 4096;

    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    uint8_t U8() { return static_cast<uint8_t>(Take(1)); }
    uint16_t U16() { return static_cast<uint16_t>(Take(2)); }
    uint32_t U32() { return static_cast<uint32_t>(Take(4)); }

    // A value below n (n >= 1).
    uint32_t Below(uint64_t n) { return static_cast<uint32_t>(Take(BoundWidth(n)) % n); }
    // A value in [lo, hi].
    int32_t Range(int32_t lo, int32_t hi) {
        return static_cast<int32_t>(int64_t{lo} + Below(uint64_t(int64_t{hi} - lo) + 1));
    }
    // True one time in n.
    bool OneIn(uint32_t n) { return Below(n) == 0; }

    // n bytes of content: the input's next bytes, then a generator seeded by what was read.
    void Fill(uint8_t* dst, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            if (pos_ < size_) {
                dst[i] = data_[pos_++];
                state_ = state_ * 31u + dst[i] + 1u;
            } else {
                state_ ^= state_ << 13;
                state_ ^= state_ >> 17;
                state_ ^= state_ << 5;
                dst[i] = static_cast<uint8_t>(state_ >> 24);
            }
        }
    }

    // n bytes of content that cost the input only 4: a generator seeded by the next 4 bytes
    // (its first 4096 bytes, repeated). For tables, pixels and buffers whose values steer
    // arithmetic but not addresses.
    void Expand(uint8_t* dst, size_t n) {
        uint32_t x = U32() | 1u;
        const size_t head = n < kExpandPeriod ? n : kExpandPeriod;
        for (size_t i = 0; i < head; i += 4) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            std::memcpy(dst + i, &x, head - i < 4 ? head - i : 4);
        }
        for (size_t done = head; done < n;) {
            const size_t chunk = done < n - done ? done : n - done;
            std::memcpy(dst + done, dst, chunk);
            done += chunk;
        }
    }

    size_t Remaining() const { return size_ - pos_; }

  private:
    uint64_t Take(size_t width) {
        uint64_t v = 0;
        for (size_t i = 0; i < width; ++i) {
            const uint64_t b = pos_ < size_ ? data_[pos_++] : 0;
            v |= b << (8 * i);
        }
        return v;
    }

    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    uint32_t state_ = 0x9E3779B9u;
};

// The generator's side: appends the bytes that make Input read the given values.
class Output {
  public:
    void U8(uint8_t v) { Put(v, 1); }
    void U16(uint16_t v) { Put(v, 2); }
    void U32(uint32_t v) { Put(v, 4); }
    void Below(uint64_t n, uint32_t v) { Put(v % n, BoundWidth(n)); }
    void Range(int32_t lo, int32_t hi, int32_t v) {
        Below(uint64_t(int64_t{hi} - lo) + 1, static_cast<uint32_t>(int64_t{v} - lo));
    }
    void OneIn(uint32_t n, bool yes) { Below(n, yes ? 0 : 1); }
    void Bytes(const uint8_t* p, size_t n) { bytes.insert(bytes.end(), p, p + n); }
    // n bytes of xorshift noise from `seed`: the undrawn rest of a seed.
    void Noise(uint32_t seed, size_t n) {
        uint32_t x = seed * 2654435761u + 1u;
        for (size_t i = 0; i < n; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            U8(static_cast<uint8_t>(x >> 24));
        }
    }

    std::vector<uint8_t> bytes;

  private:
    void Put(uint64_t v, size_t width) {
        for (size_t i = 0; i < width; ++i) {
            bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
    }
};

// A caller's buffer of exactly n bytes (n may be 0) inside a heap block, with guard bytes before
// and after it. The guards hold a pattern and, under AddressSanitizer, are poisoned, so that any
// access outside the buffer is caught at once; without it, a write to them is caught when the
// block is released. Never null, so that the library's null checks do not stand in for its
// bounds. Freeze() marks the content as the call's to read only: the block then checks at its
// release that it still holds what it held.
class Block {
  public:
    static constexpr size_t kGuard = 32;
    static constexpr uint8_t kGuardByte = 0xE7;

    explicit Block(size_t n) : size_(n), raw_(new uint8_t[n + 2 * kGuard]) {
        std::memset(raw_, kGuardByte, kGuard);
        std::memset(raw_ + kGuard + n, kGuardByte, kGuard);
        PoisonGuards(true);
    }
    ~Block() {
        PoisonGuards(false);
        for (size_t i = 0; i < kGuard; ++i) {
            if (raw_[i] != kGuardByte || raw_[kGuard + size_ + i] != kGuardByte) {
                std::fprintf(stderr, "a guard byte beside a caller's buffer of %zu bytes changed\n",
                             size_);
                std::abort();
            }
        }
        if (frozen_ && Digest() != digest_) {
            std::fprintf(stderr, "a caller's read-only buffer of %zu bytes changed\n", size_);
            std::abort();
        }
        delete[] raw_;
    }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    uint8_t* data() const { return raw_ + kGuard; }
    size_t size() const { return size_; }
    void Freeze() {
        frozen_ = true;
        digest_ = Digest();
    }

  private:
    uint64_t Digest() const {
        uint64_t h = 0xCBF29CE484222325u;
        for (size_t i = 0; i < size_; ++i) {
            h = (h ^ data()[i]) * 0x100000001B3u;
        }
        return h;
    }
    void PoisonGuards(bool poison) const {
#if VFUZZ_ASAN
        if (poison) {
            ASAN_POISON_MEMORY_REGION(raw_, kGuard);
            ASAN_POISON_MEMORY_REGION(raw_ + kGuard + size_, kGuard);
        } else {
            ASAN_UNPOISON_MEMORY_REGION(raw_, 2 * kGuard + size_);
        }
#else
        (void)poison;
#endif
    }

    size_t size_;
    uint8_t* raw_;
    bool frozen_ = false;
    uint64_t digest_ = 0;
};

}  // namespace vfuzz
