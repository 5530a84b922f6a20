// The per-call state of a stretched conversion: the normalised rectangles, the fixed-point
// stretch, the columns read per row, the source and destination row addressing, the screening
// state and the chosen reader.
//
// Stretch positions are signed 64-bit fixed point with 32 fraction bits:
//   step = (srcSize x 2^32) / dstSize            truncated
//   half = (srcSize x 2^32) / (2 x dstSize)      truncated
//   destination offset u takes source offset (u x step + half) >> 32
// srcSize is below 2^31, so every product and sum stays below 2^63; the offsets never reach
// srcSize (the last centre lies half a step inside the source).
#pragma once

#include <cstdint>

#include "screen/screening.h"
#include "stretch/source_reader.h"
#include "transform/color_transform.h"
#include "veldrina/veldrina.h"

namespace veldrina {

inline constexpr int32_t kStretchFractionBits = 32;

// flags bits of the stretched conversions.
inline constexpr uint32_t kStretchMatchedOption = 0x01;  // handed to TranslateRow
inline constexpr uint32_t kStretchInvertOutput = 0x02;   // write the complement of the bits
inline constexpr uint32_t kStretchNoConversion = 0x04;   // screen the pixels as read
inline constexpr uint32_t kStretchGrayOption = 0x10;     // handed to TranslateRow
inline constexpr uint32_t kStretchRowOptions = kStretchMatchedOption | kStretchGrayOption;

// The call's nine arguments, as the exported functions receive them.
struct StretchArguments {
    ColorTransform* transform;
    const void* bits;
    const BITMAPINFOHEADER* bitmapInfo;
    const RECTL* sourceRect;
    const RECTL* destinationRect;
    const PlaneSurface* surface;
    const RECTL* clipRect;
    const ThresholdMatrixSet* matrixSet;
    uint32_t flags;
};

struct StretchContext;

// A row-fetch step: brings the source row at srcRow into rowBuffer, and converts it when the
// step converts. Result: 1, or TranslateRow's result for the converted run.
using RowFetch = int32_t (*)(StretchContext* context);

// Screens and writes one destination row from rowBuffer into the planes at planeRow, keeping the
// destination bits outside the run. Result: the row's ink bits (C 24-31, M 16-23, Y 8-15, K 0-7).
using RowRenderer = uint32_t (*)(const StretchContext* context);

// Sizes and offsets that caller values can push beyond 32 bits are held in 64 bits: a
// destination rectangle is not bounded by the surface, so its width, height and the clip's
// offsets inside it reach 2^32; abs(biHeight) reaches 2^31.
struct StretchContext {
    int32_t bitmapWidth;
    int64_t bitmapHeight;  // abs(biHeight)
    int32_t srcWidth, srcHeight;
    int64_t dstWidth, dstHeight;
    int32_t clipWidth, clipHeight;
    int32_t xFractionBits, yFractionBits;
    int64_t xStep, yStep, xHalf, yHalf;
    int32_t readOffset;    // first pixel read, counted from srcLeft
    int32_t writeIndex;    // row-buffer index of the first pixel written, relative to outStart
    int32_t convertIndex;  // row-buffer index of the first pixel converted
    int32_t runLength;     // pixels read and converted per source row
    int32_t srcLeft, srcTop;
    int64_t clipX, clipY;  // first rendered column and first visited row, from the destination's
    uint8_t* rowBuffer;    // srcWidth working pixels, indexed by source offset
    const uint8_t* srcRow;
    uint8_t* planeRow[kMatrixPlanes];  // where the current destination row's run begins
    int32_t firstBit;                  // clip left mod 8
    int64_t srcRowStep, dstRowStep;    // byte distance between visited rows
    const ThresholdMatrixSet* matrixSet;
    ScreenCursor cursor;  // each plane's matrix row; wraps by counting rows
    ColorTransform* transform;
    uint32_t flags;      // the flags the call works with
    int32_t outputMode;  // 0 to 3
    SourceReaderTable table;
    SourceRowReader reader;
    int32_t outStep;   // +4, or -4 when the source is mirrored left to right
    int64_t outStart;  // byte offset into rowBuffer: 0, or 4 x (srcWidth - 1) when mirrored

    // Beyond the per-call state above: how the call was set up.
    int32_t firstPlane;          // 0 for the colour conversion, 3 (K only) for the gray one
    int32_t srcBottom;           // normalised source rectangle's bottom (exclusive)
    bool srcMirroredX;           // source given right to left
    bool srcMirroredY;           // source given bottom up
    const uint8_t* firstSrcRow;  // the first visited source row
};

}  // namespace veldrina
