/*
 * Screens and packs rows one pixel and one channel at a time, as a plain reference for the two
 * steps. ScreenRow() replaces each channel byte with 0xFF or 0x00 by comparing it with the matrix
 * row under the cursor, then moves the cursor on, so rows must be passed in order with the same
 * cursor. PackRow() takes such bytes and gathers them into plane bits or nibbles, adding the dots
 * to the caller's ink word.
 */
#include "reference_binary.h"

#include <cstddef>

namespace vref {
namespace {

using veldrina::kMatrixPlanes;
using veldrina::ScreenCursor;
using veldrina::ScreenRule;

bool IsDot(ScreenRule rule, uint8_t value, uint8_t threshold) {
    // With threshold 100 the inverted rule gives dots from 156 up (255 - 156 = 99), the other one
    // from 101 up.
    return rule == ScreenRule::kInverted ? static_cast<uint8_t>(255u - value) < threshold
                                         : value > threshold;
}

void AdvanceCursor(const ThresholdMatrixSet* matrixSet, ScreenCursor* cursor) {
    for (int p = 0; p < kMatrixPlanes; ++p) {
        const ThresholdPlane& plane = matrixSet->planes[p];
        const uint32_t next = cursor->matrixRowIndex[p] + 1;
        if (next >= plane.height) {
            // Each plane wraps by its own height, and back to its first row rather than to a start
            // offset.
            cursor->matrixRowIndex[p] = 0;
            cursor->matrixRow[p] = plane.base;
        } else {
            cursor->matrixRowIndex[p] = next;
            // The stride is signed; widening it through intptr_t lets a negative one step
            // backwards.
            cursor->matrixRow[p] = reinterpret_cast<const uint8_t*>(
                reinterpret_cast<uintptr_t>(cursor->matrixRow[p]) +
                static_cast<uintptr_t>(static_cast<intptr_t>(plane.stride)));
        }
    }
}

// Planar: four plane bytes in C << 24 | M << 16 | Y << 8 | K; packed: one byte.
uint32_t DotBit(bool planar, int channel, int position) {
    // M at position 2 is 0x20 << 16 = 0x00200000 in planar form; Y of the second packed pixel is
    // 0x80 >> 6 = 0x02.
    return planar ? (0x80u >> position) << (24 - 8 * channel) : 0x80u >> (channel + 4 * position);
}

void Store(bool planar, bool inverted, uint8_t* dst, size_t planeSize, uint32_t accumulator) {
    if (!planar) {
        const auto bits = static_cast<uint8_t>(accumulator);
        dst[0] = inverted ? static_cast<uint8_t>(~bits) : bits;
        return;
    }
    for (int p = 0; p < 4; ++p) {
        const auto bits = static_cast<uint8_t>(accumulator >> (24 - 8 * p));
        dst[static_cast<size_t>(p) * planeSize] = inverted ? static_cast<uint8_t>(~bits) : bits;
    }
}

}  // namespace

void ScreenRow(uint8_t* pixels, int32_t pixelCount, const ThresholdMatrixSet* matrixSet,
               ScreenCursor* cursor, ScreenRule rule) {
    uint32_t column[kMatrixPlanes];
    for (int p = 0; p < kMatrixPlanes; ++p) {
        column[p] = matrixSet->planes[p].xStart;
    }
    for (int32_t i = 0; i < pixelCount; ++i) {
        uint8_t* pixel = pixels + 4 * static_cast<int64_t>(i);
        for (int p = 0; p < kMatrixPlanes; ++p) {
            const uint8_t threshold = cursor->matrixRow[p][column[p]];
            pixel[p] = IsDot(rule, pixel[p], threshold) ? 0xFF : 0x00;
            // Testing for equality is enough only while xStart is below the width, since the
            // column grows by one.
            if (++column[p] == matrixSet->planes[p].width) {
                column[p] = 0;
            }
        }
    }
    AdvanceCursor(matrixSet, cursor);
}

void PackRow(const uint8_t* pixels, uint8_t* out, int32_t width, uint64_t planeSize,
             uint32_t* inkWord, bool planar, bool inverted) {
    if (width <= 0) {
        return;
    }
    const int pixelsPerGroup = planar ? 8 : 2;
    const auto step = static_cast<size_t>(planeSize);
    uint32_t accumulator = 0;
    uint32_t ink = 0;
    int position = 0;
    uint8_t* dst = out;
    for (int32_t i = 0; i < width; ++i) {
        const uint8_t* pixel = pixels + 4 * static_cast<int64_t>(i);
        for (int p = 0; p < 4; ++p) {
            if (pixel[p] != 0) {
                accumulator |= DotBit(planar, p, position);
            }
        }
        if (++position == pixelsPerGroup) {
            Store(planar, inverted, dst, step, accumulator);
            ink |= accumulator;
            ++dst;
            accumulator = 0;
            position = 0;
        }
    }
    // A partly filled last group still has to be written; its missing pixels count as no dots.
    if (position != 0) {
        Store(planar, inverted, dst, step, accumulator);
        ink |= accumulator;
    }
    *inkWord |= ink;
}

}  // namespace vref
