#include "screen/screening.h"

namespace veldrina {
namespace {

constexpr uint8_t kDot = 0xFF;
constexpr uint8_t kNoDot = 0x00;

// base + row x stride. The product is taken in 64 bits, and the address is formed as an integer:
// base and stride are the caller's and trusted, but a plane that an entry point never reads may
// carry a null base, and forming its row address must not be undefined.
const uint8_t* MatrixRowAddress(const ThresholdPlane& plane, uint32_t row) {
    const int64_t offset = static_cast<int64_t>(row) * plane.stride;
    return reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(plane.base) +
                                            static_cast<uintptr_t>(offset));
}

template <ScreenRule kRule>
void ScreenRowWith(uint8_t* pixels, int32_t pixelCount, const ThresholdMatrixSet* matrixSet,
                   ScreenCursor* cursor) {
    ScreenColumns columns = StartColumns(matrixSet);
    for (int32_t i = 0; i < pixelCount; ++i) {
        uint8_t* pixel = pixels + 4 * static_cast<int64_t>(i);
        for (int p = 0; p < kMatrixPlanes; ++p) {
            const uint8_t threshold = ThresholdAt(*cursor, p, columns.column[p]);
            pixel[p] = IsDot<kRule>(pixel[p], threshold) ? kDot : kNoDot;
            NextColumn(matrixSet, &columns, p);
        }
    }
    AdvanceScreening(matrixSet, cursor);
}

}  // namespace

bool ValidateMatrixPlane(const ThresholdPlane& plane) {
    return plane.xStart < plane.width && plane.yStart < plane.height;
}

bool ValidateMatrixSet(const ThresholdMatrixSet* matrixSet) {
    for (const ThresholdPlane& plane : matrixSet->planes) {
        if (plane.xStart >= plane.width) {
            return false;
        }
    }
    for (const ThresholdPlane& plane : matrixSet->planes) {
        if (plane.yStart >= plane.height) {
            return false;
        }
    }
    return true;
}

void StartScreening(const ThresholdMatrixSet* matrixSet, ScreenCursor* cursor) {
    for (int p = 0; p < kMatrixPlanes; ++p) {
        const ThresholdPlane& plane = matrixSet->planes[p];
        cursor->matrixRowIndex[p] = plane.yStart;
        cursor->matrixRow[p] = MatrixRowAddress(plane, plane.yStart);
    }
}

void AdvanceScreening(const ThresholdMatrixSet* matrixSet, ScreenCursor* cursor) {
    for (int p = 0; p < kMatrixPlanes; ++p) {
        const ThresholdPlane& plane = matrixSet->planes[p];
        // Counting rows finds "beyond the last row" for every stride: the next row number
        // reaching the height is the wrap back to base.
        const uint32_t next = cursor->matrixRowIndex[p] + 1;
        if (next >= plane.height) {
            cursor->matrixRowIndex[p] = 0;
            cursor->matrixRow[p] = plane.base;
        } else {
            cursor->matrixRowIndex[p] = next;
            cursor->matrixRow[p] = reinterpret_cast<const uint8_t*>(
                reinterpret_cast<uintptr_t>(cursor->matrixRow[p]) +
                static_cast<uintptr_t>(static_cast<intptr_t>(plane.stride)));
        }
    }
}

void ScreenRowDirect(uint8_t* pixels, int32_t pixelCount, const ThresholdMatrixSet* matrixSet,
                     ScreenCursor* cursor) {
    ScreenRowWith<ScreenRule::kDirect>(pixels, pixelCount, matrixSet, cursor);
}

void ScreenRowInverted(uint8_t* pixels, int32_t pixelCount, const ThresholdMatrixSet* matrixSet,
                       ScreenCursor* cursor) {
    ScreenRowWith<ScreenRule::kInverted>(pixels, pixelCount, matrixSet, cursor);
}

RowScreener SelectRowScreener(ScreenRule rule) {
    return rule == ScreenRule::kInverted ? ScreenRowInverted : ScreenRowDirect;
}

}  // namespace veldrina
