// The row loop of the scaling conversion: bilinear resampling of converted CMYK rows onto the
// output grid, screened and packed straight into four consecutive 1-bit planes.
//
// For output pixel (i, j) with source column c, column fraction fx, source row r and row
// fraction fy (24.8 positions, screen/scaling_steps.h), A and A' are pixel c and its right
// neighbour in row r, B and B' the same in row r + 1, and every channel k is
//
//   top    = A[k] + (((A'[k] - A[k]) x fx) >> 8)
//   bottom = B[k] + (((B'[k] - B[k]) x fx) >> 8)
//   value  = top + (((bottom - top) x fy) >> 8)
//
// in signed 32-bit arithmetic; >> is an arithmetic shift, so every blend rounds towards minus
// infinity and stays between its two ends (0..255). The last output column takes the last
// source column and the last output row the last source row, each with fraction 0.
//
// A dot is set where value > threshold, whatever the matrix set's polarity word says.
#pragma once

#include <cstdint>

#include "screen/scaling_context.h"
#include "screen/scaling_steps.h"

namespace veldrina {

// Writes the output row at outRow, sampled from upperRow and lowerRow with row fraction fy
// (0..255), against the matrix rows of the context's cursor.
using ScaleRowWriter = void (*)(const ScaleContext* context, int32_t fy);

// The writer of the conversion: the samples of eight pixels at a time (SWAR blends) through
// the shared one-pass screening loop.
void ScaleRow(const ScaleContext* context, int32_t fy);

// Writes every output row with `writeRow` from a set-up context whose upperRow and lowerRow
// point at two distinct row buffers of srcWidth working pixels. Result: the row pipeline's
// result for the first source row; every output row is written whatever it is.
int32_t RunScaleRows(ScaleContext* context, ScaleRowWriter writeRow);

}  // namespace veldrina
