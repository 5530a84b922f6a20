// Screening against the caller's threshold matrices: every byte of a working pixel (C, M, Y, K in
// bytes 0..3) becomes a dot (0xFF) or no dot (0x00) by comparison with a threshold from the
// matrix of its plane. The matrices are tiled over the output:
//
//   column  starts at the plane's xStart on every output row, advances by one per pixel and wraps
//           to 0 at the matrix width (an equality test, no division);
//   row     starts at the plane's yStart for the first output row of a call, advances by one per
//           output row and wraps back to matrix row 0 (base), never to yStart, when it passes the
//           last matrix row.
//
// Matrix row y of a plane lies at base + y x stride. The wrap is found by counting rows, so a
// zero stride repeats row 0 and a negative stride tiles the rows below base exactly as the
// record describes them.
//
// The comparison rules (a threshold T, a value v):
//   direct    a dot where v > T
//   inverted  a dot where v > 255 - T, carried out as (255 - v) < T
// A value equal to the threshold (direct) or to 255 - T (inverted) never gives a dot. Each entry
// point reads the set's polarity word in its own way; the Rule... functions below are those
// readings, so every user of a matrix set gets the same table.
#pragma once

#include <cstdint>

#include "veldrina/veldrina.h"

namespace veldrina {

inline constexpr int kMatrixPlanes = 4;  // C, M, Y, K: plane p screens byte p of a pixel

enum class ScreenRule : uint8_t {
    kDirect,    // dot where v > T
    kInverted,  // dot where v > 255 - T
};

// Polarity readings of the entry points.
// Bitmap to binary (and its cache twin): 0 inverts, anything else compares directly.
inline ScreenRule RuleForBitmapToBinary(uint32_t polarity) {
    return polarity == 0 ? ScreenRule::kInverted : ScreenRule::kDirect;
}
// Stretched conversions (colour and gray): 1 compares directly, anything else inverts.
inline ScreenRule RuleForStretch(uint32_t polarity) {
    return polarity == 1 ? ScreenRule::kDirect : ScreenRule::kInverted;
}
// Scaling conversion: the polarity word is not read; always direct.
inline ScreenRule RuleForScaling(uint32_t /*polarity*/) {
    return ScreenRule::kDirect;
}

// The comparison itself, for users that screen pixel by pixel.
template <ScreenRule kRule>
inline bool IsDot(uint8_t value, uint8_t threshold) {
    if constexpr (kRule == ScreenRule::kInverted) {
        return static_cast<uint8_t>(255u - value) < threshold;
    } else {
        return value > threshold;
    }
}

// True when xStart < width and yStart < height (unsigned comparisons).
bool ValidateMatrixPlane(const ThresholdPlane& plane);
// True when every plane passes: the xStart test for planes 0..3, then the yStart test for
// planes 0..3. Entry points that get false return their failure result and write nothing.
bool ValidateMatrixSet(const ThresholdMatrixSet* matrixSet);

// The per-call tiling state of one matrix set: for every plane the address of the matrix row in
// use and its row number (which finds the wrap). Columns are not kept: they restart at xStart on
// every row.
struct ScreenCursor {
    const uint8_t* matrixRow[kMatrixPlanes];
    uint32_t matrixRowIndex[kMatrixPlanes];
};

// Puts every plane's cursor on its yStart row. Once per call, before the first output row. The
// set must have passed validation for the planes that are read.
void StartScreening(const ThresholdMatrixSet* matrixSet, ScreenCursor* cursor);

// Moves every plane's cursor to the next matrix row, back to row 0 after the last one.
void AdvanceScreening(const ThresholdMatrixSet* matrixSet, ScreenCursor* cursor);

// The threshold of plane p at column x of the cursor's current row.
inline uint8_t ThresholdAt(const ScreenCursor& cursor, int plane, uint32_t column) {
    return cursor.matrixRow[plane][column];
}

// The four column counters of one output row.
struct ScreenColumns {
    uint32_t column[kMatrixPlanes];
};

inline ScreenColumns StartColumns(const ThresholdMatrixSet* matrixSet) {
    ScreenColumns columns;
    for (int p = 0; p < kMatrixPlanes; ++p) {
        columns.column[p] = matrixSet->planes[p].xStart;
    }
    return columns;
}

// Steps plane p's column, wrapping at the matrix width.
inline void NextColumn(const ThresholdMatrixSet* matrixSet, ScreenColumns* columns, int plane) {
    uint32_t& x = columns->column[plane];
    if (++x == matrixSet->planes[plane].width) {
        x = 0;
    }
}

// Screens one row of working pixels in place (every byte becomes 0xFF or 0x00), then advances
// the cursor to the next matrix row. A pixelCount of 0 or less screens nothing but still
// advances.
using RowScreener = void (*)(uint8_t* pixels, int32_t pixelCount,
                             const ThresholdMatrixSet* matrixSet, ScreenCursor* cursor);

void ScreenRowDirect(uint8_t* pixels, int32_t pixelCount, const ThresholdMatrixSet* matrixSet,
                     ScreenCursor* cursor);
void ScreenRowInverted(uint8_t* pixels, int32_t pixelCount, const ThresholdMatrixSet* matrixSet,
                       ScreenCursor* cursor);

// The screener of a rule, chosen once per call.
RowScreener SelectRowScreener(ScreenRule rule);

// Screens with the rule chosen per call (for callers that do not hold a screener).
inline void ScreenRow(uint8_t* pixels, int32_t pixelCount, const ThresholdMatrixSet* matrixSet,
                      ScreenCursor* cursor, ScreenRule rule) {
    SelectRowScreener(rule)(pixels, pixelCount, matrixSet, cursor);
}

}  // namespace veldrina
