// The comparison side of the one-pass screening: the dots of a group of eight pixels against the
// thresholds of the current matrix rows, as one dot word (byte p: plane p, C, M, Y, K; pixel i of
// the group in bit 7 - i of its byte).
//
// Eight bytes are compared at once as the carry out of a lane-wise addition. Two threshold
// sources give the same dot words:
//   PlaneRowThresholds     each plane's own matrix row; the pixels are transposed into one word
//                          per plane, each plane's eight thresholds are one load from its row
//                          (split where the row wraps) and a multiply gathers the eight
//                          comparison bits into the plane's byte;
//   InterleavedThresholds  when the planes tile with a short period (the least common multiple
//                          of their widths, up to 256 pixels, and no longer than the run), a
//                          table of the row's thresholds (as their addends under the rule) laid
//                          out interleaved as the pixels are, so the words are compared as they
//                          lie and only the comparison bits are shifted together; an
//                          InterleavedCursor walks it.
// Both are built per output row from the cursor and start `lead` pixels before every plane's
// xStart: a run whose first pixel sits at bit `lead` of its byte is screened in whole groups,
// its first pixel in lane `lead` against column xStart. Planes before kFirstPlane are neither
// read nor compared: their dot bytes are always 0. The walking state (PlaneRowThresholds,
// InterleavedCursor) is a small value that the screening loop keeps in registers.
#pragma once

#include <cstdint>

#include "screen/pixel_group.h"
#include "screen/screening.h"

namespace veldrina {
namespace threshold_groups {

constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;      // bits 0..6 of every byte lane
constexpr uint64_t kLaneBit0 = 0x0101010101010101ull;  // bit 0 of every byte lane
constexpr uint64_t kHigh = 0x8080808080808080ull;      // bit 7 of every byte lane
constexpr uint64_t kLow32 = 0x00000000FFFFFFFFull;
constexpr uint64_t kEvenBytes = 0x00FF00FF00FF00FFull;
constexpr uint64_t kEvenHalves = 0x0000FFFF0000FFFFull;
// Multiplying bit 8i (lane i) by this lands it on bit 63 - i; no other product reaches the top
// byte or carries into it, so the top byte holds lane 0 in bit 7 down to lane 7 in bit 0.
constexpr uint64_t kGatherLanes = 0x8040201008040201ull;

// Exchanges the bits of `a` at mask << shift with those of `b` at mask.
inline void SwapBits(uint64_t& a, uint64_t& b, uint64_t mask, int shift) {
    const uint64_t t = ((a >> shift) ^ b) & mask;
    b ^= t;
    a ^= t << shift;
}

// One word per plane, pixel i of the group in byte i.
struct PlaneWords {
    uint64_t plane[kMatrixPlanes];
};

// Byte index bits (pixel bit 0, channel bits 1, 0) and word index bits (pixel bits 2, 1) trade
// places one pair at a time. With K alone only byte 3 of every pixel is gathered.
template <int kFirstPlane>
[[gnu::always_inline]] inline PlaneWords SplitPlanes(const PixelGroup& group) {
    if constexpr (kFirstPlane == kMatrixPlanes - 1) {
        uint64_t k = 0;
        for (int w = 0; w < 4; ++w) {
            const uint64_t x = group.word[w];
            k |= ((x >> 24) & 0xFF) << (16 * w) | (x >> 56) << (16 * w + 8);
        }
        return {{0, 0, 0, k}};
    } else {
        uint64_t a = group.word[0];
        uint64_t b = group.word[1];
        uint64_t c = group.word[2];
        uint64_t d = group.word[3];
        SwapBits(a, b, kLow32, 32);     // a: pixels 0, 2; b: 1, 3
        SwapBits(c, d, kLow32, 32);     // c: pixels 4, 6; d: 5, 7
        SwapBits(a, b, kEvenBytes, 8);  // a: C, Y of pixels 0..3; b: M, K
        SwapBits(c, d, kEvenBytes, 8);
        SwapBits(a, c, kLow32, 32);  // a: C, Y of 0, 1, 4, 5; c: of 2, 3, 6, 7
        SwapBits(b, d, kLow32, 32);
        SwapBits(a, c, kEvenHalves, 16);  // a: C of 0..7; c: Y
        SwapBits(b, d, kEvenHalves, 16);
        return {{a, b, c, d}};
    }
}

// The inverse of SplitPlanes for all four planes: one word per plane (pixel i in byte i) back
// into the layout of a pixel group. The same exchanges in the reverse order.
inline PixelGroup MergePlanes(uint64_t a, uint64_t b, uint64_t c, uint64_t d) {
    SwapBits(b, d, kEvenHalves, 16);
    SwapBits(a, c, kEvenHalves, 16);
    SwapBits(b, d, kLow32, 32);
    SwapBits(a, c, kLow32, 32);
    SwapBits(c, d, kEvenBytes, 8);
    SwapBits(a, b, kEvenBytes, 8);
    SwapBits(c, d, kLow32, 32);
    SwapBits(a, b, kLow32, 32);
    return {{a, b, c, d}};
}

// The addends of eight thresholds under a rule: a lane is a dot where v + u carries out of its
// byte, u = 255 - T for v > T (direct), u = T for (255 - v) < T (inverted).
template <ScreenRule kRule>
inline uint64_t Addends(uint64_t thresholds) {
    return kRule == ScreenRule::kDirect ? ~thresholds : thresholds;
}

// Bit 7 of lane i set where v + u carries out of lane i (other bits undefined). The carry is
// bit 7 of the lane's halved sum, (v AND u) + ((v XOR u) >> 1), which never leaves the lane.
inline uint64_t LaneCarries(uint64_t values, uint64_t addends) {
    return (values & addends) + (((values ^ addends) >> 1) & kLow7);
}

// The dots of eight values of one plane, lane i's dot in bit 7 - i.
template <ScreenRule kRule>
inline uint32_t DotByte(uint64_t values, uint64_t thresholds) {
    const uint64_t carries = LaneCarries(values, Addends<kRule>(thresholds));
    return static_cast<uint32_t>((((carries >> 7) & kLaneBit0) * kGatherLanes) >> 56);
}

// The addend of a threshold that never gives a dot, under either rule: T = 255 direct (no v
// exceeds it), T = 0 inverted (no 255 - v is below it).
constexpr uint64_t kNeverDotAddends = 0;

// The column of xStart - lead, wrapped into the row.
inline uint32_t LeadColumn(const ThresholdPlane& plane, int lead) {
    const uint64_t back = static_cast<uint64_t>(lead) % plane.width;
    return static_cast<uint32_t>((plane.xStart + plane.width - back) % plane.width);
}

// One plane's place in its matrix row: the threshold column of the next pixel.
struct PlaneColumn {
    const uint8_t* row;
    uint32_t width;
    uint32_t column;
};

// Eight thresholds and the column after them.
struct ThresholdsAndColumn {
    uint64_t thresholds;
    uint32_t column;
};

// The eight thresholds at a wrap: the row's last cells and its first ones (rows of 8 or more
// cells), or one cell at a time. Out of line: most groups lie inside the row. Takes and returns
// values, so that the caller's columns never leave its registers.
[[gnu::noinline]] inline ThresholdsAndColumn ThresholdsAcrossWrap(const uint8_t* row,
                                                                  uint32_t width, uint32_t column) {
    const uint32_t left = width - column;  // cells before the wrap, 1..8
    if (width >= kGroupPixels) {
        const uint64_t tail = LoadU64(row + width - kGroupPixels) >> (8 * (kGroupPixels - left));
        const uint64_t head = left == kGroupPixels ? 0 : LoadU64(row) << (8 * left);
        return {tail | head, kGroupPixels - left};
    }
    uint64_t t = 0;
    for (int i = 0; i < kGroupPixels; ++i) {
        t |= static_cast<uint64_t>(row[column]) << (8 * i);
        column = column + 1 == width ? 0 : column + 1;
    }
    return {t, column};
}

// The next eight thresholds, the column advanced past them.
inline uint64_t NextThresholds(PlaneColumn& p) {
    if (p.width - p.column > kGroupPixels) [[likely]] {
        const uint64_t t = LoadU64(p.row + p.column);
        p.column += kGroupPixels;
        return t;
    }
    const ThresholdsAndColumn next = ThresholdsAcrossWrap(p.row, p.width, p.column);
    p.column = next.column;
    return next.thresholds;
}

}  // namespace threshold_groups

// Each plane's own matrix row: a small value the screening loop keeps in registers.
template <int kFirstPlane>
class PlaneRowThresholds {
  public:
    PlaneRowThresholds(const ThresholdMatrixSet* matrixSet, const ScreenCursor& cursor, int lead) {
        for (int p = kFirstPlane; p < kMatrixPlanes; ++p) {
            const ThresholdPlane& plane = matrixSet->planes[p];
            columns_[p] = {cursor.matrixRow[p], plane.width,
                           threshold_groups::LeadColumn(plane, lead)};
        }
    }
    template <ScreenRule kRule>
    uint32_t DotsOf(const PixelGroup& group) {
        using namespace threshold_groups;
        const PlaneWords v = SplitPlanes<kFirstPlane>(group);
        uint32_t dots = 0;
        for (int p = kFirstPlane; p < kMatrixPlanes; ++p) {
            dots |= DotByte<kRule>(v.plane[p], NextThresholds(columns_[p])) << (8 * p);
        }
        return dots;
    }
    // Moves past `pixels` pixels without reading their thresholds (one division for a run).
    void Skip(uint64_t pixels) {
        for (int p = kFirstPlane; p < kMatrixPlanes; ++p) {
            threshold_groups::PlaneColumn& c = columns_[p];
            c.column = static_cast<uint32_t>((c.column + pixels) % c.width);
        }
    }

  private:
    threshold_groups::PlaneColumn columns_[kMatrixPlanes];
};

// The place in a row of interleaved thresholds (below): a small value the screening loop keeps
// in registers, pointing into the table, which holds the rule's addends of the thresholds.
class InterleavedCursor {
  public:
    InterleavedCursor(const uint8_t* bytes, uint32_t period)
        : bytes_(bytes), period_(period), step_(kGroupPixels % period) {}

    template <ScreenRule kRule>
    uint32_t DotsOf(const PixelGroup& group) {
        using namespace threshold_groups;
        const uint8_t* t = bytes_ + 4 * position_;
        // Word w holds pixels 2w and 2w + 1; the dot of lane l goes to bit 7 - 2w, then the
        // upper pixel's lanes move down onto the lower ones one bit further right.
        uint64_t gathered = 0;
        for (int w = 0; w < 4; ++w) {
            gathered |= (LaneCarries(group.word[w], LoadU64(t + 8 * w)) & kHigh) >> (2 * w);
        }
        position_ += step_;
        if (position_ >= period_) {
            position_ -= period_;
        }
        return static_cast<uint32_t>(gathered) | static_cast<uint32_t>(gathered >> 33);
    }
    void Skip(uint64_t pixels) {
        position_ = static_cast<uint32_t>((position_ + pixels) % period_);
    }

  private:
    const uint8_t* bytes_;
    uint32_t period_;
    uint32_t step_;
    uint32_t position_ = 0;
};

// The planes' thresholds interleaved as the pixels are (plane p of pixel j at byte 4j + p) over
// one period of the tiling plus eight pixels (rounded up to whole groups), so that a group never
// wraps inside.
template <int kFirstPlane>
class InterleavedThresholds {
  public:
    static constexpr uint32_t kMaxPeriod = 256;

    // False (and nothing usable) when the period is above kMaxPeriod or longer than the run,
    // or when K alone is screened from a row of eight cells or more: those cost less through
    // the plane rows.
    template <ScreenRule kRule>
    bool Build(const ThresholdMatrixSet* matrixSet, const ScreenCursor& cursor, int lead,
               int64_t length) {
        if (kFirstPlane == kMatrixPlanes - 1 &&
            matrixSet->planes[kFirstPlane].width >= kGroupPixels) {
            return false;
        }
        uint32_t period = 1;
        for (int p = kFirstPlane; p < kMatrixPlanes; ++p) {
            const uint32_t width = matrixSet->planes[p].width;
            uint32_t a = period;
            uint32_t b = width;
            while (b != 0) {
                const uint32_t r = a % b;
                a = b;
                b = r;
            }
            const uint64_t lcm = static_cast<uint64_t>(period) / a * width;
            if (lcm > kMaxPeriod || static_cast<int64_t>(lcm) > length) {
                return false;
            }
            period = static_cast<uint32_t>(lcm);
        }
        // Eight pixels at a time: each plane's next eight thresholds (as the plane rows give
        // them), merged into the pixels' layout.
        threshold_groups::PlaneColumn columns[kMatrixPlanes] = {};
        for (int p = kFirstPlane; p < kMatrixPlanes; ++p) {
            const ThresholdPlane& plane = matrixSet->planes[p];
            columns[p] = {cursor.matrixRow[p], plane.width,
                          threshold_groups::LeadColumn(plane, lead)};
        }
        for (uint32_t j = 0; j < period + kGroupPixels; j += kGroupPixels) {
            uint64_t words[kMatrixPlanes];
            for (int p = 0; p < kMatrixPlanes; ++p) {
                words[p] = p < kFirstPlane ? threshold_groups::kNeverDotAddends
                                           : threshold_groups::Addends<kRule>(
                                                 threshold_groups::NextThresholds(columns[p]));
            }
            const PixelGroup group =
                threshold_groups::MergePlanes(words[0], words[1], words[2], words[3]);
            for (int w = 0; w < 4; ++w) {
                StoreU64(bytes_ + 4 * j + 8 * w, group.word[w]);
            }
        }
        period_ = period;
        return true;
    }
    // The row's first group; the table must outlive the cursor.
    InterleavedCursor Start() const { return InterleavedCursor(bytes_, period_); }

  private:
    uint8_t bytes_[4 * (kMaxPeriod + 2 * kGroupPixels)];
    uint32_t period_ = 0;
};

}  // namespace veldrina
