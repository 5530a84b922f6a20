// The per-call state of the scaling conversion, its set-up and its row fetches.
//
// A call converts the source rows the output needs into rows of working pixels (C, M, Y, K),
// keeps source rows r and r + 1 converted in upperRow and lowerRow, and samples them bilinearly
// onto the output grid (screen/scaling_rows.h). The matrix cursor counts matrix rows to find the
// wrap, so any stride tiles as the plane's record describes.
#pragma once

#include <cstdint>

#include "screen/screening.h"
#include "transform/pixel_layouts.h"
#include "veldrina/veldrina.h"

struct ColorTransform;

namespace veldrina {

struct ScaleContext {
    int32_t srcWidth;   // source pixels per row, > 0
    int32_t srcHeight;  // source rows, abs(bitmapHeight)
    uint32_t dstWidth;  // output pixels per row, > 0
    uint32_t dstHeight;
    int32_t xShift;  // fraction bits of the steps (always 8 once set up)
    int32_t yShift;
    int32_t xStep;  // source step per output column and per output row, 24.8 fixed point
    int32_t yStep;
    int32_t xFractionMask;  // 0xFF
    int32_t yFractionMask;
    uint8_t* upperRow;      // converted source row r
    uint8_t* lowerRow;      // converted source row r + 1 (upperRow itself on the last one)
    const uint8_t* srcRow;  // source row r in the caller's bitmap
    uint8_t* outRow;        // the current output row in plane C
    int32_t srcRowStep;     // bytes from source row r to r + 1
    int32_t rowBytes;       // bytes per output row of one plane, (dstWidth + 7) / 8
    int64_t planeSize;      // dstHeight x rowBytes; plane p starts planeSize x p after plane C
    const ThresholdMatrixSet* matrixSet;
    ScreenCursor screen;  // the matrix row of every plane for the current output row
    ColorTransform* transform;
    uint32_t flags;
    RowFetch copyRow;  // reads a layout 2 row into working pixels: bytes 0..2, byte 3 = 0
};

// Fills the context from arguments that have passed validation (sizes > 0, pointers set, matrix
// set valid) and runs ComputeScaleSteps. False when the sizes or the stride cannot be handled:
// abs(bitmapHeight) or the signed row step does not fit 32 bits, an offset into the source or
// the output does not fit the address space, or ComputeScaleSteps refuses. Nothing is read from
// the bitmap or written anywhere but the context.
bool SetUpScaleContext(ScaleContext* context, ColorTransform* transform, const uint8_t* bits,
                       int32_t bitmapWidth, int32_t bitmapHeight, int32_t bitmapStride,
                       uint8_t* out, const ThresholdMatrixSet* matrixSet, uint32_t flags,
                       uint32_t dstWidth, uint32_t dstHeight);

// The column and row steps of the context's sizes (screen/scaling_steps.h); false when either
// axis is refused.
bool ComputeScaleSteps(ScaleContext* context);

// Copies source row r (at srcRow) into upperRow, or source row r + 1 into lowerRow, and runs
// the row colour pipeline on it ("RGB " to "CMYK", options = flags AND 0x01). Result: the
// pipeline's.
int32_t FetchUpperRow(ScaleContext* context);
int32_t FetchLowerRow(ScaleContext* context);

}  // namespace veldrina
