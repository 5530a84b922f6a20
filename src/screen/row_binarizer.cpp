#include "screen/row_binarizer.h"

#include <cstddef>
#include <cstring>

#include "common/byte_order.h"
#include "screen/plane_packers.h"

namespace veldrina {
namespace {

constexpr int kGroupPixels = 8;
constexpr int kGroupBytes = 4 * kGroupPixels;

constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;      // bits 0..6 of every byte lane
constexpr uint64_t kLaneBit0 = 0x0101010101010101ull;  // bit 0 of every byte lane
constexpr uint64_t kHigh = 0x8080808080808080ull;      // bit 7 of every byte lane
constexpr uint64_t kLow32 = 0x00000000FFFFFFFFull;
constexpr uint64_t kEvenBytes = 0x00FF00FF00FF00FFull;
constexpr uint64_t kEvenHalves = 0x0000FFFF0000FFFFull;
// Multiplying bit 8i (lane i) by this lands it on bit 63 - i; no other product reaches the top
// byte or carries into it, so the top byte holds lane 0 in bit 7 down to lane 7 in bit 0.
constexpr uint64_t kGatherLanes = 0x8040201008040201ull;

uint64_t LoadU64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Exchanges the bits of `a` at mask << shift with those of `b` at mask.
void SwapBits(uint64_t& a, uint64_t& b, uint64_t mask, int shift) {
    const uint64_t t = ((a >> shift) ^ b) & mask;
    b ^= t;
    a ^= t << shift;
}

// Eight working pixels (pixel 2w + h in half h of word w, channel c in byte c of a half) into
// one word per plane, pixel i in byte i. Byte index bits (pixel bit 0, channel bits 1, 0) and
// word index bits (pixel bits 2, 1) trade places one pair at a time.
struct PlaneWords {
    uint64_t plane[4];
};

[[gnu::always_inline]] inline PlaneWords Transpose(const uint8_t* pixels) {
    uint64_t a = LoadU64(pixels);
    uint64_t b = LoadU64(pixels + 8);
    uint64_t c = LoadU64(pixels + 16);
    uint64_t d = LoadU64(pixels + 24);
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

// Bit 7 of lane i set where value i is a dot against threshold i (other bits undefined). A lane
// is a dot where v + u carries out of its byte: u = 255 - T for v > T (direct), u = T for
// (255 - v) < T (inverted). The carry is bit 7 of the lane's halved sum, (v AND u) +
// ((v XOR u) >> 1), which never leaves the lane.
template <ScreenRule kRule>
uint64_t LaneCarries(uint64_t values, uint64_t thresholds) {
    const uint64_t u = kRule == ScreenRule::kDirect ? ~thresholds : thresholds;
    return (values & u) + (((values ^ u) >> 1) & kLow7);
}

// The dots of eight values of one plane, lane i's dot in bit 7 - i.
template <ScreenRule kRule>
uint32_t DotByte(uint64_t values, uint64_t thresholds) {
    const uint64_t carries = LaneCarries<kRule>(values, thresholds);
    return static_cast<uint32_t>((((carries >> 7) & kLaneBit0) * kGatherLanes) >> 56);
}

// One plane's place in its matrix row: the threshold column of the next pixel.
struct PlaneColumn {
    const uint8_t* row;
    uint32_t width;
    uint32_t column;
};

// The eight thresholds at a wrap: the row's last cells and its first ones (rows of 8 or more
// cells), or one cell at a time. Out of line: most groups lie inside the row.
[[gnu::noinline]] uint64_t ThresholdsAcrossWrap(PlaneColumn& p) {
    const uint32_t left = p.width - p.column;  // cells before the wrap, 1..8
    if (p.width >= kGroupPixels) {
        const uint64_t tail =
            LoadU64(p.row + p.width - kGroupPixels) >> (8 * (kGroupPixels - left));
        const uint64_t head = left == kGroupPixels ? 0 : LoadU64(p.row) << (8 * left);
        p.column = kGroupPixels - left;
        return tail | head;
    }
    uint64_t t = 0;
    for (int i = 0; i < kGroupPixels; ++i) {
        t |= static_cast<uint64_t>(p.row[p.column]) << (8 * i);
        p.column = p.column + 1 == p.width ? 0 : p.column + 1;
    }
    return t;
}

// The next eight thresholds, the column advanced past them.
inline uint64_t NextThresholds(PlaneColumn& p) {
    if (p.width - p.column > kGroupPixels) [[likely]] {
        const uint64_t t = LoadU64(p.row + p.column);
        p.column += kGroupPixels;
        return t;
    }
    return ThresholdsAcrossWrap(p);
}

// Moves past `pixels` pixels without reading their thresholds (one division for a whole run).
void SkipThresholds(PlaneColumn& p, uint64_t pixels) {
    p.column = static_cast<uint32_t>((p.column + pixels) % p.width);
}

// The output side. A group's dots are one word of four plane bytes (byte p: plane p, C, M, Y,
// K; pixel i in bit 7 - i). An output format stores them, says how many bytes a group of n
// pixels takes, and turns the OR of a row's dot words into its ink word.
struct PlanarOutput {
    static constexpr int kGroupBytesOut = 1;
    template <bool kInverted>
    static void Store(uint8_t* dst, size_t planeSize, uint32_t dots, int /*bytes*/) {
        const uint32_t bits = kInverted ? ~dots : dots;
        for (int p = 0; p < 4; ++p) {
            dst[static_cast<size_t>(p) * planeSize] = static_cast<uint8_t>(bits >> (8 * p));
        }
    }
    static int BytesFor(int pixels) { return pixels > 0 ? 1 : 0; }
    template <bool kInverted>
    static void StoreBlank(uint8_t* dst, size_t planeSize, int64_t groups) {
        for (int p = 0; p < 4; ++p) {
            std::memset(dst + static_cast<size_t>(p) * planeSize, kInverted ? 0xFF : 0x00,
                        static_cast<size_t>(groups));
        }
    }
    // C in bits 24..31 down to K in bits 0..7.
    static uint32_t InkWord(uint32_t dots) {
        return (dots & 0xFFu) << 24 | (dots & 0xFF00u) << 8 | (dots >> 8 & 0xFF00u) | dots >> 24;
    }
};

// Packed: pixel i's C, M, Y, K on bits 31 - 4i down to 28 - 4i of a big-endian word.
struct PackedOutput {
    static constexpr int kGroupBytesOut = 4;
    // Bit b of a byte to bit 4b.
    static uint32_t Spread(uint32_t x) {
        x = (x | x << 12) & 0x000F000Fu;
        x = (x | x << 6) & 0x03030303u;
        return (x | x << 3) & 0x11111111u;
    }
    static uint32_t Word(uint32_t dots) {
        return Spread(dots & 0xFFu) << 3 | Spread(dots >> 8 & 0xFFu) << 2 |
               Spread(dots >> 16 & 0xFFu) << 1 | Spread(dots >> 24);
    }
    template <bool kInverted>
    static void Store(uint8_t* dst, size_t /*planeSize*/, uint32_t dots, int bytes) {
        const uint32_t word = kInverted ? ~Word(dots) : Word(dots);
        for (int j = 0; j < bytes; ++j) {
            dst[j] = static_cast<uint8_t>(word >> (24 - 8 * j));
        }
    }
    static int BytesFor(int pixels) { return (pixels + 1) / 2; }
    template <bool kInverted>
    static void StoreBlank(uint8_t* dst, size_t /*planeSize*/, int64_t groups) {
        std::memset(dst, kInverted ? 0xFF : 0x00, static_cast<size_t>(groups) * kGroupBytesOut);
    }
    // The OR of every byte written (as dots), in bits 0..7; Word distributes over OR.
    static uint32_t InkWord(uint32_t dots) {
        const uint32_t word = Word(dots);
        return (word | word >> 8 | word >> 16 | word >> 24) & 0xFFu;
    }
};

// Eight pixels all zero: no dot under either rule.
bool IsBlank(const uint8_t* eight) {
    return (LoadU64(eight) | LoadU64(eight + 8) | LoadU64(eight + 16) | LoadU64(eight + 24)) == 0;
}

// Where a row's thresholds come from. Both sources give the dot word of eight pixels (DotsOf) and
// move past a run of pixels without reading them (Skip); both start at every plane's xStart.

// Each plane's own matrix row; the pixels are transposed into one word per plane.
class PlaneRowThresholds {
  public:
    PlaneRowThresholds(const ThresholdMatrixSet* matrixSet, const ScreenCursor* cursor) {
        for (int p = 0; p < kMatrixPlanes; ++p) {
            const ThresholdPlane& plane = matrixSet->planes[p];
            columns_[p] = {cursor->matrixRow[p], plane.width, plane.xStart};
        }
    }
    template <ScreenRule kRule>
    uint32_t DotsOf(const uint8_t* eight) {
        const PlaneWords v = Transpose(eight);
        uint32_t dots = 0;
        for (int p = 0; p < kMatrixPlanes; ++p) {
            dots |= DotByte<kRule>(v.plane[p], NextThresholds(columns_[p])) << (8 * p);
        }
        return dots;
    }
    void Skip(uint64_t pixels) {
        for (PlaneColumn& c : columns_) {
            SkipThresholds(c, pixels);
        }
    }

  private:
    PlaneColumn columns_[kMatrixPlanes];
};

// The four planes' thresholds interleaved as the pixels are (plane p of pixel j at byte
// 4j + p) over one period of the tiling, the least common multiple of the four widths, plus
// eight pixels so that a group never wraps inside. The comparisons then run on the pixels as
// they lie and only the dot bits are transposed. Built per row; periods up to kMaxPeriod.
class InterleavedThresholds {
  public:
    static constexpr uint32_t kMaxPeriod = 256;

    // False (and nothing usable) when the period is above kMaxPeriod.
    bool Build(const ThresholdMatrixSet* matrixSet, const ScreenCursor* cursor) {
        uint32_t period = 1;
        for (const ThresholdPlane& plane : matrixSet->planes) {
            uint32_t a = period;
            uint32_t b = plane.width;
            while (b != 0) {
                const uint32_t r = a % b;
                a = b;
                b = r;
            }
            const uint64_t lcm = static_cast<uint64_t>(period) / a * plane.width;
            if (lcm > kMaxPeriod) {
                return false;
            }
            period = static_cast<uint32_t>(lcm);
        }
        for (int p = 0; p < kMatrixPlanes; ++p) {
            const ThresholdPlane& plane = matrixSet->planes[p];
            const uint8_t* row = cursor->matrixRow[p];
            uint32_t x = plane.xStart;
            for (uint32_t j = 0; j < period + kGroupPixels; ++j) {
                bytes_[4 * j + static_cast<uint32_t>(p)] = row[x];
                x = x + 1 == plane.width ? 0 : x + 1;
            }
        }
        period_ = period;
        position_ = 0;
        step_ = kGroupPixels % period;
        return true;
    }
    template <ScreenRule kRule>
    uint32_t DotsOf(const uint8_t* eight) {
        const uint8_t* t = bytes_ + 4 * position_;
        // Word w holds pixels 2w and 2w + 1; the dot of lane l goes to bit 7 - 2w, then the
        // upper pixel's lanes move down onto the lower ones one bit further right.
        uint64_t gathered = 0;
        for (int w = 0; w < 4; ++w) {
            gathered |=
                (LaneCarries<kRule>(LoadU64(eight + 8 * w), LoadU64(t + 8 * w)) & kHigh) >> (2 * w);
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
    uint8_t bytes_[4 * (kMaxPeriod + kGroupPixels)];
    uint32_t period_ = 0;
    uint32_t position_ = 0;
    uint32_t step_ = 0;
};

// Screens one group of eight pixels into `bytes` output bytes; returns its dot word.
template <ScreenRule kRule, class Output, bool kInverted, class Thresholds>
[[gnu::always_inline]] inline uint32_t ScreenGroup(const uint8_t* eight, Thresholds& thresholds,
                                                   uint8_t* dst, size_t planeSize, int bytes) {
    const uint32_t dots = thresholds.template DotsOf<kRule>(eight);
    Output::template Store<kInverted>(dst, planeSize, dots, bytes);
    return dots;
}

// The row loop: groups of eight, runs of blank groups at once, the partial last group on a
// zero-padded copy. Returns the OR of the row's dot words.
template <ScreenRule kRule, class Output, bool kInverted, class Thresholds>
uint32_t RunRow(const uint8_t* pixels, int32_t width, Thresholds& thresholds, uint8_t* out,
                size_t planeSize) {
    constexpr int kOut = Output::kGroupBytesOut;
    const int64_t groups = width / kGroupPixels;
    const int rest = static_cast<int>(width % kGroupPixels);
    uint32_t ink = 0;
    int64_t g = 0;
    while (g < groups) {
        if (!IsBlank(pixels + g * kGroupBytes)) {
            ink |= ScreenGroup<kRule, Output, kInverted>(pixels + g * kGroupBytes, thresholds,
                                                         out + g * kOut, planeSize, kOut);
            ++g;
            continue;
        }
        // A run of blank groups: written in one go, the thresholds moved past it at once.
        int64_t end = g + 1;
        while (end < groups && IsBlank(pixels + end * kGroupBytes)) {
            ++end;
        }
        Output::template StoreBlank<kInverted>(out + g * kOut, planeSize, end - g);
        thresholds.Skip(static_cast<uint64_t>(end - g) * kGroupPixels);
        g = end;
    }
    if (rest != 0) {
        uint8_t padded[kGroupBytes] = {};
        std::memcpy(padded, pixels + groups * kGroupBytes, static_cast<size_t>(4 * rest));
        ink |= ScreenGroup<kRule, Output, kInverted>(padded, thresholds, out + groups * kOut,
                                                     planeSize, Output::BytesFor(rest));
    }
    return ink;
}

template <ScreenRule kRule, class Output, bool kInverted>
void BinarizeRow(uint8_t* pixels, int32_t width, const ThresholdMatrixSet* matrixSet,
                 ScreenCursor* cursor, uint8_t* out, uint64_t planeSize, uint32_t* inkWord) {
    if (width > 0) {
        const auto step = static_cast<size_t>(planeSize);
        uint32_t ink = 0;
        InterleavedThresholds interleaved;
        if (interleaved.Build(matrixSet, cursor)) {
            ink = RunRow<kRule, Output, kInverted>(pixels, width, interleaved, out, step);
        } else {
            PlaneRowThresholds planeRows(matrixSet, cursor);
            ink = RunRow<kRule, Output, kInverted>(pixels, width, planeRows, out, step);
        }
        *inkWord |= Output::InkWord(ink);
    }
    AdvanceScreening(matrixSet, cursor);
}

template <RowScreener kScreen, PlanePacker kPack>
void ScreenThenPack(uint8_t* pixels, int32_t width, const ThresholdMatrixSet* matrixSet,
                    ScreenCursor* cursor, uint8_t* out, uint64_t planeSize, uint32_t* inkWord) {
    kScreen(pixels, width, matrixSet, cursor);
    kPack(pixels, out, width, planeSize, inkWord);
}

template <ScreenRule kRule>
RowBinarizer SelectForRule(PackFormat format, bool invertedOutput) {
    if (format == PackFormat::kPlanar) {
        return invertedOutput ? BinarizeRow<kRule, PlanarOutput, true>
                              : BinarizeRow<kRule, PlanarOutput, false>;
    }
    return invertedOutput ? BinarizeRow<kRule, PackedOutput, true>
                          : BinarizeRow<kRule, PackedOutput, false>;
}

template <RowScreener kScreen>
RowBinarizer SelectPacker(PackFormat format, bool invertedOutput) {
    if (format == PackFormat::kPlanar) {
        return invertedOutput ? ScreenThenPack<kScreen, PackPlanesInverted>
                              : ScreenThenPack<kScreen, PackPlanes>;
    }
    return invertedOutput ? ScreenThenPack<kScreen, PackNibblesInverted>
                          : ScreenThenPack<kScreen, PackNibbles>;
}

}  // namespace

RowBinarizer SelectRowBinarizer(ScreenRule rule, PackFormat format, bool invertedOutput) {
    return rule == ScreenRule::kInverted
               ? SelectForRule<ScreenRule::kInverted>(format, invertedOutput)
               : SelectForRule<ScreenRule::kDirect>(format, invertedOutput);
}

RowBinarizer SelectScreenThenPack(ScreenRule rule, PackFormat format, bool invertedOutput) {
    return rule == ScreenRule::kInverted ? SelectPacker<ScreenRowInverted>(format, invertedOutput)
                                         : SelectPacker<ScreenRowDirect>(format, invertedOutput);
}

}  // namespace veldrina
