// A long-lived heap block that hands out its last n bytes. Large inputs (transform images, the
// transform's own block) are laid out at the block's end, so that a read or write past them still
// lands in the allocator's redzone, but without mapping fresh pages for every execution, which
// otherwise costs more than the calls under test.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vfuzz {

class TailBuffer {
  public:
    // The capacity is kept off a page multiple, so that the allocator's redzone follows it.
    explicit TailBuffer(size_t capacity) : capacity_(capacity), block_(new uint8_t[capacity]) {}
    ~TailBuffer() { delete[] block_; }
    TailBuffer(const TailBuffer&) = delete;
    TailBuffer& operator=(const TailBuffer&) = delete;

    // The last n bytes of the block, or null when they do not fit.
    uint8_t* Take(size_t n) const { return n <= capacity_ ? block_ + (capacity_ - n) : nullptr; }
    bool Holds(const void* p) const {
        const auto* b = static_cast<const uint8_t*>(p);
        return b >= block_ && b < block_ + capacity_;
    }

  private:
    size_t capacity_;
    uint8_t* block_;
};

// Room for the largest image the harnesses draw (four 17-point four-input links and the scratch
// areas are about 3 MB; a 33-point four-input grid is 9.5 MB).
inline constexpr size_t kLargeCapacity = (size_t{48} << 20) - 16;

}  // namespace vfuzz
