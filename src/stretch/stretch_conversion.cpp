/*
 * Screens a stretched bitmap into 1-bit ink planes, one destination row at a time. Both exports
 * pack their arguments for StretchBitmapToPlanes, which fills a StretchContext and picks the row
 * buffer, fetch step and renderer. RunStretch then alternates the two steps: the fetch leaves a
 * source row in rowBuffer, and the renderer turns it into dots at planeRow. The steps share state
 * only through the context, so geometry, source addressing and buffer must be in place before the
 * loop starts.
 */
#include "stretch/stretch_conversion.h"

#include <cstddef>

#include "common/color_space.h"
#include "link/chain_driver.h"
#include "platform/memory.h"
#include "stretch/row_fetch.h"
#include "stretch/row_render.h"
#include "stretch/stretch_setup.h"
#include "transform/translate_row.h"

namespace veldrina {
namespace {

constexpr uint32_t kLargestPaletteBits = 8;
constexpr uint32_t kInkPlaneMask = 0xFF;

// 1 plus one bit per colorant with a dot: 0x02 for C (ink bits 24-31) to 0x10 for K (0-7).
uint32_t ResultFromInk(uint32_t ink) {
    // Starting at 1 keeps a page without dots apart from failure, which is 0. Ink 0x00400001 has M
    // and K bits, giving 1 + 0x04 + 0x10 = 0x15.
    uint32_t result = 1;
    for (int p = 0; p < kMatrixPlanes; ++p) {
        const uint32_t planeInk = (ink >> (24 - 8 * p)) & kInkPlaneMask;
        if (planeInk != 0) {
            result |= 2u << p;
        }
    }
    return result;
}

}  // namespace

StretchOutcome RunStretch(StretchContext* context, RowFetch fetch, RowRenderer render) {
    StartScreening(context->matrixSet, &context->cursor);
    // Doubling 2 rows to 4 gives a step of 0.5 and a half of 0.25, so the centres 0.25, 0.75,
    // 1.25, 1.75 take source rows 0, 0, 1, 1.
    int64_t position = context->clipY * context->yStep + context->yHalf;
    int64_t loaded = position >> kStretchFractionBits;
    context->srcRow = context->firstSrcRow + static_cast<ptrdiff_t>(loaded * context->srcRowStep);
    StretchOutcome outcome{fetch(context), 0};
    for (int32_t k = 0; k < context->clipHeight; ++k) {
        const int64_t offset = position >> kStretchFractionBits;
        if (offset != loaded) {
            // When shrinking, the offset can jump by more than one, so the pointer moves by the
            // whole difference.
            context->srcRow += static_cast<ptrdiff_t>((offset - loaded) * context->srcRowStep);
            loaded = offset;
            fetch(context);
        }
        // The matrix row advances per destination row, after rendering, so repeats of one source
        // row are still screened with successive matrix rows.
        outcome.ink |= render(context);
        AdvanceScreening(context->matrixSet, &context->cursor);
        // No step after the last row: its position would be the source's height plus half a
        // step, which passes 2^63 for sources above about 1.43 x 10^9 rows.
        if (k + 1 < context->clipHeight) {
            position += context->yStep;
            for (int32_t p = context->firstPlane; p < kMatrixPlanes; ++p) {
                context->planeRow[p] += static_cast<ptrdiff_t>(context->dstRowStep);
            }
        }
    }
    return outcome;
}

uint32_t StretchBitmapToPlanes(const StretchArguments& args, int32_t firstPlane,
                               RowRendererSelector select) {
    StretchContext context{};
    if (!SetUpStretchGeometry(args, firstPlane, &context)) {
        return 0;
    }
    // SetUpStretchGeometry leaves the transform unchecked, and everything from here on uses it.
    if (args.transform == nullptr) {
        return 0;
    }
    SelectChainDriver(args.transform);
    const SourceReaderChoice choice = SelectSourceReader(args.bitmapInfo, &context.table);
    if (choice.reader == nullptr || !SetUpSourceRows(args, choice.rowStride, &context)) {
        return 0;
    }
    context.reader = choice.reader;
    context.transform = args.transform;
    context.flags = args.flags;
    context.outputMode = StretchOutputMode(args.matrixSet->polarity, args.flags);

    // The row buffer holds srcWidth working pixels; 4 x srcWidth reaches 2^33, which the
    // allocator refuses.
    uint8_t* temporary = nullptr;
    // Narrow rows borrow the transform's own scratch row, so calls on one transform must not
    // overlap.
    if (context.srcWidth <= kScratchPixels) {
        context.rowBuffer = args.transform->scratchRow1;
    } else {
        temporary = static_cast<uint8_t*>(AllocZeroed(4 * static_cast<uint64_t>(context.srcWidth)));
        if (temporary == nullptr) {
            return 0;
        }
        context.rowBuffer = temporary;
    }

    // Palette sources are converted once, through their table; direct ones row by row.
    const uint32_t bitCount = args.bitmapInfo->biBitCount;
    const bool palette = bitCount <= kLargestPaletteBits;
    const bool convert = (args.flags & kStretchNoConversion) == 0;
    // The table is converted in place before any row is fetched; 4 bits per pixel means 16
    // entries. The plain fetch then delivers converted colours.
    if (palette && convert) {
        TranslateRow(args.transform, kSpaceRgb, context.table.entries[0],
                     static_cast<int32_t>(1u << bitCount), kSpaceCmyk,
                     args.flags & kStretchRowOptions);
    }
    const RowFetch fetch = !palette && convert ? FetchConvertSourceRow : FetchSourceRow;
    const RowRenderer render = select(context, firstPlane, context.outputMode);

    const StretchOutcome outcome = RunStretch(&context, fetch, render);
    // Only the allocated buffer is released; scratchRow1 belongs to the transform's block.
    if (temporary != nullptr) {
        FreeBlock(temporary);
    }
    // RunStretch finishes its rows whatever the first fetch returned, so 0 here can come with
    // planes already written.
    return outcome.firstFetch == 0 ? 0 : ResultFromInk(outcome.ink);
}

}  // namespace veldrina

extern "C" VELDRINA_API uint32_t VELDRINA_CALL TranslateStretchRGBBitmapToBinary(
    ColorTransform* transform, const void* bits, const BITMAPINFOHEADER* bitmapInfo,
    const RECTL* sourceRect, const RECTL* destinationRect, const PlaneSurface* surface,
    const RECTL* clipRect, const ThresholdMatrixSet* matrixSet, uint32_t flags) {
    const veldrina::StretchArguments args{
        transform, bits,     bitmapInfo, sourceRect, destinationRect,
        surface,   clipRect, matrixSet,  flags};
    return veldrina::StretchBitmapToPlanes(args, veldrina::kFirstColorPlane,
                                           veldrina::SelectRowRenderer);
}

// GrayStretchFlags turns flags 0x07 into 0x13: dropping 0x04 means the conversion always runs.
extern "C" VELDRINA_API uint32_t VELDRINA_CALL TranslateStretchRGBBitmapToGrayBinary(
    ColorTransform* transform, const void* bits, const BITMAPINFOHEADER* bitmapInfo,
    const RECTL* sourceRect, const RECTL* destinationRect, const PlaneSurface* surface,
    const RECTL* clipRect, const ThresholdMatrixSet* matrixSet, uint32_t flags) {
    const veldrina::StretchArguments args{transform,
                                          bits,
                                          bitmapInfo,
                                          sourceRect,
                                          destinationRect,
                                          surface,
                                          clipRect,
                                          matrixSet,
                                          veldrina::GrayStretchFlags(flags)};
    return veldrina::StretchBitmapToPlanes(args, veldrina::kBlackPlane,
                                           veldrina::SelectRowRenderer);
}
