#include "screen/scaling_rows.h"

#include <cstddef>
#include <utility>

#include "common/byte_order.h"
#include "screen/binary_run.h"
#include "screen/dot_outputs.h"

namespace veldrina {
namespace {

constexpr uint64_t kEvenBytes = 0x00FF00FF00FF00FFull;  // the low byte of every 16-bit lane
constexpr uint64_t kHigh32 = 0xFFFFFFFF00000000ull;
constexpr uint32_t kFractionOne = 1u << kPositionFractionBits;

// Moves srcRow by `rows` source rows (the offset stays inside the bitmap: set-up checked it).
void MoveSourceRows(ScaleContext* context, int32_t rows) {
    context->srcRow += static_cast<ptrdiff_t>(int64_t{rows} * context->srcRowStep);
}

// The blends of the row loop, four channels at once in 16-bit lanes of a 64-bit word. Every
// blend a + (((b - a) x f) >> 8) equals (a x (256 - f) + b x f) >> 8, a floor of a value in
// 0 .. 255 x 256, so the lanes never carry into each other.
//
// Horizontal: `pair` holds pixel c in its low half and its right neighbour in its high half.
// Its even bytes (channels 0 and 2 of both) and its odd bytes (1 and 3) are each multiplied by
// (256 - fx) << 32 | fx: the high half of the product is a x (256 - fx) + b x fx for the two
// channels, and the low half (a x fx, at most 255 x 255 in each lane) never carries into it.
// The result holds channels 0, 2, 1, 3 in lanes 0..3, each in 0..255.
inline uint64_t BlendColumns(uint64_t pair, uint64_t weights) {
    const uint64_t even = pair & kEvenBytes;
    const uint64_t odd = (pair >> 8) & kEvenBytes;
    const uint64_t sums = (even * weights) >> 32 | ((odd * weights) & kHigh32);
    return (sums >> kPositionFractionBits) & kEvenBytes;
}

// Vertical: two results of BlendColumns, the lower one weighted fy.
inline uint64_t BlendRows(uint64_t top, uint64_t bottom, uint64_t fy) {
    return ((top * (kFractionOne - fy) + bottom * fy) >> kPositionFractionBits) & kEvenBytes;
}

// Lanes 0..3 (channels 0, 2, 1, 3) back into a working pixel.
inline uint32_t ToPixel(uint64_t lanes) {
    return static_cast<uint32_t>(lanes | lanes >> 24);
}

// The output pixels of one row, eight at a time, for the shared screening loop. Column i takes
// source column c = position >> 8 and fraction fx = position AND 0xFF, the position growing by
// xStep; the last column takes the last source column with fraction 0, which the blend computes
// as column srcWidth - 2 with fraction 256 so that the pair it loads lies inside the row. A
// one-pixel source loads that pixel alone (its fraction is always 0). With kBlendRows false the
// row fraction is 0 and only the upper row is read.
template <bool kBlendRows>
class BilinearPixels {
  public:
    BilinearPixels(const ScaleContext* context, int32_t fy)
        : upper_(context->upperRow),
          lower_(context->lowerRow),
          fy_(static_cast<uint64_t>(fy)),
          step_(static_cast<uint32_t>(context->xStep)),
          lastColumn_(context->dstWidth - 1),
          // Groups ending before the last column, on a source of two pixels or more, take the
          // unchecked path.
          quickEnd_(context->srcWidth > 1 ? context->dstWidth - 1 : 0),
          pairs_(context->srcWidth > 1),
          lastPair_(context->srcWidth > 1 ? static_cast<uint32_t>(context->srcWidth) - 2 : 0),
          lastFraction_(context->srcWidth > 1 ? kFractionOne : 0) {}

    PixelGroup Next() {
        if (column_ + kGroupPixels <= quickEnd_) {
            PixelGroup group;
            for (uint64_t& word : group.word) {
                const uint64_t left = Inner();
                word = left | static_cast<uint64_t>(Inner()) << 32;
            }
            column_ += kGroupPixels;
            return group;
        }
        return Part(0, kGroupPixels);
    }
    PixelGroup Part(int from, int to) {
        PixelGroup group{};
        for (int lane = from; lane < to; ++lane) {
            const uint32_t pixel =
                column_ == lastColumn_ ? Sample(lastPair_, lastFraction_) : Inner();
            SetLane(group, lane, pixel);
            ++column_;
        }
        return group;
    }

  private:
    // A column before the last. Positions are not negative.
    uint32_t Inner() {
        const uint32_t position = position_;
        position_ += step_;  // set-up keeps every position within 32 bits
        return Sample(position >> kPositionFractionBits, position & kPositionFractionMask);
    }
    uint32_t Sample(uint32_t column, uint32_t fx) const {
        const uint64_t upper = Pair(upper_, column);
        const uint64_t lower = kBlendRows ? Pair(lower_, column) : 0;
        if ((upper | lower) == 0) {
            return 0;  // no ink on either side (white paper): every blend is 0
        }
        // (256 - fx) << 32 | fx, as 256 << 32 + fx x (1 - 2^32) modulo 2^64.
        const uint64_t weights = (uint64_t{kFractionOne} << 32) + fx * 0xFFFFFFFF00000001ull;
        const uint64_t top = BlendColumns(upper, weights);
        if constexpr (kBlendRows) {
            return ToPixel(BlendRows(top, BlendColumns(lower, weights), fy_));
        } else {
            return ToPixel(top);
        }
    }
    // Pixel `column` and its right neighbour; a one-pixel source has no neighbour to load.
    uint64_t Pair(const uint8_t* row, uint32_t column) const {
        const uint8_t* at = row + 4 * static_cast<size_t>(column);
        return pairs_ ? LoadU64(at) : LoadU32(at);
    }

    const uint8_t* upper_;
    const uint8_t* lower_;
    uint64_t fy_;
    uint32_t step_;
    uint32_t lastColumn_;
    uint32_t quickEnd_;
    bool pairs_;  // the source has two pixels or more
    uint32_t lastPair_;
    uint32_t lastFraction_;
    uint32_t column_ = 0;
    uint32_t position_ = 0;
};

template <bool kBlendRows>
void ScaleRowWith(const ScaleContext* context, int32_t fy) {
    uint8_t* planes[kMatrixPlanes];
    for (int p = 0; p < kMatrixPlanes; ++p) {
        planes[p] = context->outRow + static_cast<ptrdiff_t>(p * context->planeSize);
    }
    // Whole bytes, the bits past the row's last pixel 0; one rule, whatever the polarity word.
    const PlanarOutput<0, false> output(planes, false);
    BinarizeRunAgainst<ScreenRule::kDirect, 0>(context->matrixSet, context->screen,
                                               BilinearPixels<kBlendRows>(context, fy), output, 0,
                                               context->dstWidth);
}

}  // namespace

void ScaleRow(const ScaleContext* context, int32_t fy) {
    if (fy == 0) {
        ScaleRowWith<false>(context, fy);
    } else {
        ScaleRowWith<true>(context, fy);
    }
}

int32_t RunScaleRows(ScaleContext* context, ScaleRowWriter writeRow) {
    const int32_t result = FetchUpperRow(context);
    if (context->srcHeight == 1) {
        context->lowerRow = context->upperRow;
    } else {
        FetchLowerRow(context);
    }
    int32_t row = 0;  // the source row held in upperRow
    int32_t position = 0;
    const uint32_t lastOutputRow = context->dstHeight - 1;
    const int32_t lastSourceRow = context->srcHeight - 1;
    for (uint32_t j = 0; j < context->dstHeight; ++j) {
        int32_t fy = 0;
        if (j == lastOutputRow) {
            // The last output row repeats the last source row.
            if (row != lastSourceRow) {
                MoveSourceRows(context, lastSourceRow - row);
                row = lastSourceRow;
                FetchUpperRow(context);
            }
            context->lowerRow = context->upperRow;
        } else {
            const int32_t n = position >> kPositionFractionBits;
            fy = position & context->yFractionMask;
            position += context->yStep;
            if (n != row) {
                const int32_t moved = n - row;
                MoveSourceRows(context, moved);
                row = n;
                if (moved == 1) {
                    // The old lower row is the new upper row: only the new lower one is fetched.
                    std::swap(context->upperRow, context->lowerRow);
                    FetchLowerRow(context);
                } else {
                    FetchUpperRow(context);
                    FetchLowerRow(context);
                }
            }
        }
        writeRow(context, fy);
        context->outRow += context->rowBytes;
        AdvanceScreening(context->matrixSet, &context->screen);
    }
    return result;
}

}  // namespace veldrina
