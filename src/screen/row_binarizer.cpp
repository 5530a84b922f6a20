/*
 * Turns the run-time choice of comparison rule, output format and bit sense into a pointer to a
 * template instance, so no row tests them again. The one-pass instances hand the row to the shared
 * run loop, fold its dots into the caller's ink word and then advance the cursor. The
 * screen-then-pack instances run a row screener over the pixels in place and pack what it leaves.
 */
#include "screen/row_binarizer.h"

#include <cstddef>

#include "screen/binary_run.h"
#include "screen/dot_outputs.h"
#include "screen/plane_packers.h"

namespace veldrina {
namespace {

template <ScreenRule kRule, class Output>
uint32_t RowInk(uint8_t* pixels, int32_t width, const ThresholdMatrixSet* matrixSet,
                const ScreenCursor& cursor, Output& output) {
    RowPixels source(pixels);
    // The loop returns dots with C in the low byte; InkWord rearranges them into the packers'
    // layout, so both kinds of binarizer can feed the same ink word.
    return output.InkWord(
        BinarizeRunAgainst<kRule, 0>(matrixSet, cursor, source, output, 0, width));
}

template <ScreenRule kRule, PackFormat kFormat, bool kInverted>
void BinarizeRow(uint8_t* pixels, int32_t width, const ThresholdMatrixSet* matrixSet,
                 ScreenCursor* cursor, uint8_t* out, uint64_t planeSize, uint32_t* inkWord) {
    // The run loop requires a length above 0.
    if (width > 0) {
        if constexpr (kFormat == PackFormat::kPlanar) {
            uint8_t* planes[kMatrixPlanes];
            for (int p = 0; p < kMatrixPlanes; ++p) {
                planes[p] = out + static_cast<size_t>(planeSize) * static_cast<size_t>(p);
            }
            // With false, a partial last byte is written whole: at width 10, byte 1 carries pixels
            // 8 and 9 in bits 7 and 6, and its other six bits read as no dot.
            PlanarOutput<0, kInverted> output(planes, false);
            *inkWord |= RowInk<kRule>(pixels, width, matrixSet, *cursor, output);
        } else {
            PackedOutput<kInverted> output(out);
            *inkWord |= RowInk<kRule>(pixels, width, matrixSet, *cursor, output);
        }
    }
    // Outside the width test, so an empty row still moves to the next matrix row.
    AdvanceScreening(matrixSet, cursor);
}

template <RowScreener kScreen, PlanePacker kPack>
void ScreenThenPack(uint8_t* pixels, int32_t width, const ThresholdMatrixSet* matrixSet,
                    ScreenCursor* cursor, uint8_t* out, uint64_t planeSize, uint32_t* inkWord) {
    // Screening must come first: the packer takes any non-zero byte as a dot.
    kScreen(pixels, width, matrixSet, cursor);
    kPack(pixels, out, width, planeSize, inkWord);
}

template <ScreenRule kRule>
RowBinarizer SelectForRule(PackFormat format, bool invertedOutput) {
    if (format == PackFormat::kPlanar) {
        return invertedOutput ? BinarizeRow<kRule, PackFormat::kPlanar, true>
                              : BinarizeRow<kRule, PackFormat::kPlanar, false>;
    }
    return invertedOutput ? BinarizeRow<kRule, PackFormat::kPacked, true>
                          : BinarizeRow<kRule, PackFormat::kPacked, false>;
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
