// Row binarizers: one row of working pixels screened against the tiled matrices and packed into
// one row of 1-bit raster, in one pass, then the cursor advanced to the next matrix row.
//
// A binarizer is, byte for byte and in its ink word, the row screener of its rule followed by
// the plane packer of its format and bit sense (screen/screening.h, screen/plane_packers.h).
// The one-pass binarizers never write the pixels; the screen-then-pack ones leave them screened
// (0xFF or 0x00), for callers whose working row is the caller's own bitmap.
//
// The one-pass binarizers run the shared loop of screen/binary_run.h on the row as it lies in
// memory, from bit 0 of the output row, every byte written whole.
#pragma once

#include <cstdint>

#include "screen/screening.h"

namespace veldrina {

enum class PackFormat : uint8_t {
    kPlanar,  // four planes C, M, Y, K, planeSize bytes apart, one bit a pixel
    kPacked,  // two 4-bit CMYK pixels per byte
};

// Screens and packs `width` working pixels into the row at `out` (plane 0's row for the planar
// format), ORs the row's dots into `inkWord` (the packers' ink word), then advances `cursor`. A
// width of 0 or less writes nothing but still advances. The caller guarantees room for the row
// and a cursor on rows of matrices that passed validation.
using RowBinarizer = void (*)(uint8_t* pixels, int32_t width, const ThresholdMatrixSet* matrixSet,
                              ScreenCursor* cursor, uint8_t* out, uint64_t planeSize,
                              uint32_t* inkWord);

// The one-pass binarizer of a rule, format and bit sense (inverted: every byte complemented).
RowBinarizer SelectRowBinarizer(ScreenRule rule, PackFormat format, bool invertedOutput);

// The same output through the row screener and the packer, leaving the pixels screened.
RowBinarizer SelectScreenThenPack(ScreenRule rule, PackFormat format, bool invertedOutput);

}  // namespace veldrina
