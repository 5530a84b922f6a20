// The weighted sum of the simplex interpolation for all four output channels at once, in lanes of
// 64-bit words (SWAR), and its narrowing into the output pixel.
//
// With sorted fractions F1 >= ... >= Fn, F0 = 2^shift and F(n+1) = 0, the sum of the selection
// rule e_0 * 2^shift + sum (e_j - e_(j-1)) * F_j equals sum w_j * e_j with the weights
// w_j = F_j - F(j+1): non-negative, adding up to 2^shift. So every lane only ever holds a sum of
// non-negative products, at most (largest entry) * 2^shift, and no lane carries into the next:
//   8-bit entries, 8-bit channel values (shift 3 or 4):  255 * 16 = 4080      < 2^16: 16-bit lanes,
//                                                        all four channels in one word, in the
//                                                        lane order 0, 2, 1, 3 (bits 0, 16, 32,
//                                                        48);
//   8-bit entries, 16-bit channel values (shift <= 12):  255 * 4096   < 2^20,
//   16-bit entries, 8-bit channel values (shift <= 4):   65535 * 16   < 2^20,
//   16-bit entries, 16-bit channel values (shift <= 12): 65535 * 4096 < 2^28: 32-bit lanes,
//                                                        two words, channels (0, 1) and (2, 3);
//   except that the two kinds whose sums stay below 2^20 keep three outputs in one word, in
//   21-bit lanes at bits 0, 21 and 42 (the fourth entry is never read).
// The result of a lane is its sum >> shift, truncated, exactly the selection rule's output; it
// lies between the smallest and the largest entry (at most 255 or 65535), so after the shift of
// the whole word a mask of the lane's low 8 or 16 bits removes what the next lane shifted in.
// A link with 3 outputs reads the fourth entry of each node (present, never used) and its lane
// is masked to 0.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace veldrina {

template <int Outputs, int EntryBytes, int ChannelBytes>
class LaneSum {
    static_assert(Outputs == 3 || Outputs == 4);
    static_assert(EntryBytes == 1 || EntryBytes == 2);

  public:
    // The output pixel: a working pixel (4 bytes) for 8-bit entries, an IntermediatePixel
    // (8 bytes) for 16-bit entries, as one little-endian word.
    using Pixel = std::conditional_t<EntryBytes == 1, uint32_t, uint64_t>;
    static constexpr bool kOneWord = EntryBytes == 1 && ChannelBytes == 1;
    static constexpr bool kThreeLanes =
        !kOneWord && Outputs == 3 && !(EntryBytes == 2 && ChannelBytes == 2);

    // Adds weight x the four entries of grid entry index `vertex`.
    void Add(const uint8_t* lut, uint32_t vertex, uint32_t weight) {
        if constexpr (EntryBytes == 1) {
            uint32_t node;
            std::memcpy(&node, lut + vertex, sizeof node);
            const uint64_t x = node;
            if constexpr (kThreeLanes) {
                low_ += ((x & 0xFFu) | ((x & 0xFF00u) << 13) | ((x & 0xFF0000u) << 26)) * weight;
            } else if constexpr (kOneWord) {
                // Bytes 0, 2 stay in place, bytes 1, 3 move up by 24; the mask drops the bytes
                // that land between the lanes.
                low_ += ((x | (x << 24)) & 0x00FF00FF00FF00FFull) * weight;
            } else {
                // y: byte 0 at bit 0, byte 1 at 32, byte 2 at 16, byte 3 at 48 (and bytes that
                // land between the lanes, which the masks drop).
                const uint64_t y = x | (x << 24);
                low_ += (y & 0x000000FF000000FFull) * weight;
                high_ += ((y >> 16) & 0x000000FF000000FFull) * weight;
            }
        } else {
            uint64_t x;
            std::memcpy(&x, lut + 2 * static_cast<uint64_t>(vertex), sizeof x);
            if constexpr (kThreeLanes) {
                low_ += ((x & 0xFFFFu) | ((x & 0xFFFF0000u) << 5) | ((x & 0xFFFF00000000u) << 10)) *
                        weight;
                return;
            }
            const uint64_t lower = x & 0xFFFFFFFFu;
            const uint64_t upper = x >> 32;
            low_ += ((lower | (lower << 16)) & 0x0000FFFF0000FFFFull) * weight;
            high_ += ((upper | (upper << 16)) & 0x0000FFFF0000FFFFull) * weight;
        }
    }

    Pixel Result(uint32_t shift) const {
        if constexpr (kThreeLanes) {
            // After the shift a lane's result (at most 255 or 65535) fits below the bits that
            // the next lane shifted in: 21 - 4 >= 16 for 8-bit channel values, 21 - 12 >= 8 for
            // 16-bit ones.
            const uint64_t r = low_ >> shift;
            if constexpr (EntryBytes == 1) {
                return static_cast<uint32_t>((r & 0xFFu) | ((r >> 13) & 0xFF00u) |
                                             ((r >> 26) & 0xFF0000u));
            } else {
                return (r & 0xFFFFu) | ((r >> 5) & 0xFFFF0000u) | ((r >> 10) & 0xFFFF00000000u);
            }
        } else if constexpr (kOneWord) {
            constexpr uint64_t kKeep = Outputs == 4 ? 0x00FF00FF00FF00FFull : 0x000000FF00FF00FFull;
            const uint64_t r = (low_ >> shift) & kKeep;
            return static_cast<uint32_t>((r | (r >> 24)) & 0xFFFFFFFFu);
        } else {
            constexpr uint64_t kLane =
                EntryBytes == 1 ? 0x000000FF000000FFull : 0x0000FFFF0000FFFFull;
            constexpr uint64_t kKeepHigh = Outputs == 4 ? kLane : (kLane & 0xFFFFFFFFu);
            const uint64_t lo = (low_ >> shift) & kLane;
            const uint64_t hi = (high_ >> shift) & kKeepHigh;
            if constexpr (EntryBytes == 1) {
                return static_cast<uint32_t>((lo | (lo >> 24) | (hi << 16) | (hi >> 8)) &
                                             0xFFFFFFFFu);
            } else {
                return ((lo | (lo >> 16)) & 0xFFFFFFFFu) |
                       (((hi | (hi >> 16)) & 0xFFFFFFFFu) << 32);
            }
        }
    }

  private:
    uint64_t low_ = 0;   // one word: channels 0..3 in 16-bit lanes; else channels 0, 1
    uint64_t high_ = 0;  // channels 2, 3 in 32-bit lanes (unused with one word)
};

}  // namespace veldrina
