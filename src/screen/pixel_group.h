// A group of eight working pixels, the unit of the one-pass screening and packing: its 32 bytes
// as four 64-bit words, pixel 2w + h in bits 32h .. 32h + 31 of word w, channel c (C, M, Y, K)
// in byte c of its pixel. That is how eight consecutive pixels lie in memory, so a row of
// working pixels gives its groups by four loads; sources that compute their pixels (resampling,
// point sampling) build the words in registers.
#pragma once

#include <cstdint>
#include <cstring>

#include "common/byte_order.h"

namespace veldrina {

inline constexpr int kGroupPixels = 8;
inline constexpr int kGroupBytes = 4 * kGroupPixels;

struct PixelGroup {
    uint64_t word[4];
};

inline PixelGroup LoadGroup(const uint8_t* eight) {
    return {{LoadU64(eight), LoadU64(eight + 8), LoadU64(eight + 16), LoadU64(eight + 24)}};
}

// Eight pixels all zero. A zero byte is never a dot under either comparison rule, so such a
// group is written without comparisons; it is also what the lanes outside a run hold.
inline bool IsBlank(const PixelGroup& group) {
    return (group.word[0] | group.word[1] | group.word[2] | group.word[3]) == 0;
}

// Puts a working pixel into lane `lane` of a group whose lane is still zero.
inline void SetLane(PixelGroup& group, int lane, uint32_t pixel) {
    group.word[lane >> 1] |= static_cast<uint64_t>(pixel) << (32 * (lane & 1));
}

// Consecutive working pixels in memory. Part() reads only the pixels it places.
class RowPixels {
  public:
    explicit RowPixels(const uint8_t* pixels) : next_(pixels) {}

    PixelGroup Next() {
        const PixelGroup group = LoadGroup(next_);
        next_ += kGroupBytes;
        return group;
    }
    // Lanes from .. to - 1 take the next to - from pixels; the other lanes are zero.
    PixelGroup Part(int from, int to) {
        uint8_t padded[kGroupBytes] = {};
        const auto bytes = static_cast<size_t>(4 * (to - from));
        std::memcpy(padded + 4 * from, next_, bytes);
        next_ += bytes;
        return LoadGroup(padded);
    }

  private:
    const uint8_t* next_;
};

}  // namespace veldrina
