// The weighted sum of the simplex interpolation for all output channels of a pixel at once, in
// lanes of 32- and 64-bit words (SWAR), and its narrowing into the output pixel.
//
// With sorted fractions F1 >= ... >= Fn, F0 = 2^shift and F(n+1) = 0, the sum of the selection
// rule e_0 * 2^shift + sum (e_j - e_(j-1)) * F_j equals sum w_j * e_j with the weights
// w_j = F_j - F(j+1): non-negative, adding up to 2^shift. So the sum of a channel is at most
// (largest entry) * 2^shift:
//   8-bit entries, 8-bit channel values (shift 3 or 4):  255 * 16 = 4080      < 2^16;
//   8-bit entries, 16-bit channel values (shift <= 12):  255 * 4096   < 2^20;
//   16-bit entries, 8-bit channel values (shift <= 4):   65535 * 16   < 2^20;
//   16-bit entries, 16-bit channel values (shift <= 12): 65535 * 4096 < 2^28.
// The result of a channel is its sum >> shift, truncated, exactly the selection rule's output; it
// lies between the smallest and the largest entry (at most 255 or 65535).
//
// Two views of a node, for the kinds where lanes twice the entry width hold a channel's sum. A
// node read as one word x = sum e_c 2^(8c) (8-bit entries) or sum e_c 2^(16c) (16-bit) and
// multiplied by the weight as it stands gives `all` = sum w_j x_j: every channel's sum at once,
// but adjacent channels' sums overlap. The sum over every other entry, sum w_j (x_j & E) (E keeps
// entries 0 and 2), holds those channels' sums apart, and `all` minus it (exact: both are sums of
// the same products) holds channels 1 and 3 apart in the same way. Per node that is one load, a
// mask and the multiply-adds; the entries are never spread out one by one.
//   8-bit entries, 8-bit channel values: one 64-bit word, sum w_j X_j with
//   X_j = (x_j & E) | x_j 2^28. Its low 28 bits are `even` = sum w_j (x_j & E) (channel 0's sum at
//   bit 0, channel 2's at bit 16, each below 2^12, so the whole is below 2^28), the rest is `all`
//   (below 16 x 2^32 = 2^36, so all x 2^28 stays inside the word). `odd` = all - even holds
//   channel 1's sum at bit 8 and channel 3's at bit 24: one multiply-add per node.
//   16-bit entries, 3 outputs (sums below 2^28): two 64-bit words, `all` and `split` =
//   sum w_j (x_j & E) (channel 0's sum at bit 0, channel 2's at bit 32); channel 1's sum is at
//   bit 16 of all - split (ending below bit 44), while channel 3's (bit 48) leaves the word and
//   is never used: its entry is present but not an output.
// After the shift a lane's result fits its low 8 or 16 bits, and a mask removes what the next
// lane shifted in.
//
// The other kinds (8-bit entries on 16-bit channel values, 16-bit entries with 4 outputs) spread
// the entries into lanes of 21 or 32 bits: three outputs of sums below 2^20 in one word at bits
// 0, 21 and 42; otherwise two words, channels (0, 1) and (2, 3) in 32-bit lanes.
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
    static constexpr bool kTwoViews8 = EntryBytes == 1 && ChannelBytes == 1;
    static constexpr bool kTwoViews16 = EntryBytes == 2 && Outputs == 3;
    // 8-bit entries on 16-bit channel values, 3 outputs: 21-bit lanes in one word.
    static constexpr bool kThreeLanes = EntryBytes == 1 && ChannelBytes == 2 && Outputs == 3;

    // Adds weight x the entries of grid entry index `vertex`.
    void Add(const uint8_t* lut, uint32_t vertex, uint32_t weight) {
        if constexpr (kTwoViews8 || kTwoViews16) {
            AddNode(lut + EntryBytes * static_cast<uint64_t>(vertex), weight);
        } else if constexpr (EntryBytes == 1) {
            uint32_t node;
            std::memcpy(&node, lut + vertex, sizeof node);
            const uint64_t x = node;
            if constexpr (kThreeLanes) {
                low_ += ((x & 0xFFu) | ((x & 0xFF00u) << 13) | ((x & 0xFF0000u) << 26)) * weight;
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
            const uint64_t lower = x & 0xFFFFFFFFu;
            const uint64_t upper = x >> 32;
            low_ += ((lower | (lower << 16)) & 0x0000FFFF0000FFFFull) * weight;
            high_ += ((upper | (upper << 16)) & 0x0000FFFF0000FFFFull) * weight;
        }
    }

    // Adds weight x the entries of the node at `node` (the two-view kinds).
    void AddNode(const uint8_t* node, uint32_t weight) {
        static_assert(kTwoViews8 || kTwoViews16);
        if constexpr (kTwoViews8) {
            uint32_t entries;
            std::memcpy(&entries, node, sizeof entries);
            const uint64_t x = entries;
            low_ += ((x & kEvenBytes) | (x << kAllShift)) * weight;
        } else {
            uint64_t x;
            std::memcpy(&x, node, sizeof x);
            high_ += (x & kEvenWords) * weight;
            low_ += x * weight;
        }
    }

    Pixel Result(uint32_t shift) const {
        if constexpr (kTwoViews8) {
            // Channels 0 and 2 at bits 0 and 16 of `even`, 1 and 3 at bits 8 and 24 of `odd`.
            const uint64_t even = low_ & kEvenMask;
            const uint64_t odd = (low_ >> kAllShift) - even;
            constexpr uint64_t kKeepOdd = Outputs == 4 ? kOddBytes : 0x0000FF00u;
            return static_cast<uint32_t>(((even >> shift) & 0x00FF00FFu) |
                                         ((odd >> shift) & kKeepOdd));
        } else if constexpr (kTwoViews16) {
            // Channels 0 and 2 at bits 0 and 32 of `split`, 1 at bit 16 of `odd`.
            const uint64_t odd = low_ - high_;
            return ((high_ >> shift) & 0x0000FFFF0000FFFFull) |
                   ((odd >> shift) & 0x00000000FFFF0000ull);
        } else if constexpr (kThreeLanes) {
            // After the shift a lane's result (at most 255) fits below the bits that the next
            // lane shifted in: 21 - 12 >= 8.
            const uint64_t r = low_ >> shift;
            return static_cast<uint32_t>((r & 0xFFu) | ((r >> 13) & 0xFF00u) |
                                         ((r >> 26) & 0xFF0000u));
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
    static constexpr uint32_t kEvenBytes = 0x00FF00FFu;            // entries 0 and 2, 8-bit
    static constexpr uint32_t kOddBytes = 0xFF00FF00u;             // entries 1 and 3, 8-bit
    static constexpr uint64_t kEvenWords = 0x0000FFFF0000FFFFull;  // entries 0 and 2, 16-bit
    static constexpr uint32_t kAllShift = 28;                      // 8-bit entries: `all` x 2^28
    static constexpr uint64_t kEvenMask = (uint64_t{1} << kAllShift) - 1;

    // Two views, 8-bit entries: even + all x 2^28. 16-bit entries: all (low), split (high).
    // Spread lanes: one word, or channels 0, 1 (low) and 2, 3 (high).
    uint64_t low_ = 0;
    uint64_t high_ = 0;
};

}  // namespace veldrina
