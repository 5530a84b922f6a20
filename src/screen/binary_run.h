// The one-pass screening and packing loop that every conversion to 1-bit raster runs: one run
// of destination pixels of one output row, screened against the current matrix rows and written
// eight pixels a step.
//
// What differs between the conversions is a parameter of the loop:
//   Source      where the run's pixels come from: a row of working pixels in memory (RowPixels),
//               or pixels computed as they are needed (the scaling conversion's bilinear
//               samples, the stretched conversions' point samples). A source gives the next
//               eight pixels (Next) or the next few into chosen lanes of a group, the other
//               lanes zero (Part).
//   Output      the format, the planes written and the bit sense (screen/dot_outputs.h).
//   lead        the bit position of the run's first pixel in its byte (the stretched
//               conversions clip anywhere); the loop works on whole destination bytes, the
//               first one with `lead` empty lanes.
//   kRule       the comparison rule the entry point reads from the polarity word.
//   kFirstPlane the planes compared and written: all four, or K alone.
//
// The first and last bytes of a run that does not fill them go through the output's edge store.
// Groups whose pixels are all zero give no dot under either rule: runs of them are written at
// once and the thresholds moved past them without comparisons.
#pragma once

#include <cstdint>

#include "screen/pixel_group.h"
#include "screen/screening.h"
#include "screen/threshold_groups.h"

namespace veldrina {

// Screens and writes `length` (> 0) pixels from `source`, the first at bit `lead` (0..7) of
// the output's first byte. Returns the OR of the dot words written. Source, thresholds and
// output are small values taken by value: as locals whose address is not taken they stay in
// registers, where the output's byte stores would otherwise make the compiler reload them.
template <ScreenRule kRule, class Source, class Thresholds, class Output>
uint32_t BinarizeRun(Source source, Thresholds thresholds, Output output, int lead,
                     int64_t length) {
    const int64_t end = lead + length;  // lanes of the run, counted from the first byte's first
    uint32_t ink = 0;
    int64_t g = 0;
    if (lead != 0 || end < kGroupPixels) {
        const int to = end < kGroupPixels ? static_cast<int>(end) : kGroupPixels;
        const uint32_t dots = thresholds.template DotsOf<kRule>(source.Part(lead, to));
        output.StoreEdge(0, dots, lead, to);
        ink |= dots;
        if (end <= kGroupPixels) {
            return ink;
        }
        g = 1;
    }
    const int64_t groups = end / kGroupPixels;
    while (g < groups) {
        PixelGroup group = source.Next();
        if (IsBlank(group)) {
            const int64_t first = g;
            while (++g < groups) {
                group = source.Next();
                if (!IsBlank(group)) {
                    break;
                }
            }
            output.StoreBlank(first, g - first);
            thresholds.Skip(static_cast<uint64_t>(g - first) * kGroupPixels);
            if (g == groups) {
                break;
            }
        }
        const uint32_t dots = thresholds.template DotsOf<kRule>(group);
        output.Store(g, dots);
        ink |= dots;
        ++g;
    }
    const int rest = static_cast<int>(end % kGroupPixels);
    if (rest != 0) {
        const uint32_t dots = thresholds.template DotsOf<kRule>(source.Part(0, rest));
        output.StoreEdge(groups, dots, 0, rest);
        ink |= dots;
    }
    return ink;
}

// BinarizeRun against the matrix rows of `cursor`, through the interleaved thresholds where the
// planes tile with a short period, else through each plane's row. The cursor is not advanced.
template <ScreenRule kRule, int kFirstPlane, class Source, class Output>
uint32_t BinarizeRunAgainst(const ThresholdMatrixSet* matrixSet, const ScreenCursor& cursor,
                            const Source& source, const Output& output, int lead, int64_t length) {
    InterleavedThresholds<kFirstPlane> interleaved;
    if (interleaved.template Build<kRule>(matrixSet, cursor, lead, length)) {
        return BinarizeRun<kRule>(source, interleaved.Start(), output, lead, length);
    }
    return BinarizeRun<kRule>(source, PlaneRowThresholds<kFirstPlane>(matrixSet, cursor, lead),
                              output, lead, length);
}

}  // namespace veldrina
