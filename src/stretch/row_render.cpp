#include "stretch/row_render.h"

#include "screen/binary_run.h"
#include "screen/dot_outputs.h"
#include "stretch/stretch_setup.h"

namespace veldrina {
namespace {

// The row-buffer pixels of a destination run in the general stretch: destination pixel k of
// the run takes the row-buffer pixel (position >> 32), the position starting at
// clipX x xStep + xHalf and growing by xStep per pixel.
class SampledPixels {
  public:
    explicit SampledPixels(const StretchContext* context)
        : rowBuffer_(context->rowBuffer),
          position_(context->clipX * context->xStep + context->xHalf),
          step_(context->xStep) {}

    PixelGroup Next() {
        PixelGroup group;
        for (uint64_t& word : group.word) {
            const uint64_t left = Take();
            word = left | static_cast<uint64_t>(Take()) << 32;
        }
        return group;
    }
    PixelGroup Part(int from, int to) {
        PixelGroup group{};
        for (int lane = from; lane < to; ++lane) {
            SetLane(group, lane, Take());
        }
        return group;
    }

  private:
    uint32_t Take() {
        const uint8_t* pixel = rowBuffer_ + 4 * (position_ >> kStretchFractionBits);
        position_ += step_;
        return LoadU32(pixel);
    }

    const uint8_t* rowBuffer_;
    int64_t position_;
    int64_t step_;
};

// Equal source and destination widths: xStep is 2^32 and xHalf 2^31, so destination offset u
// takes row-buffer index u and the run's pixels lie in the row buffer as they are.
RowPixels UnitStepPixels(const StretchContext* context) {
    const int64_t first =
        (context->clipX * context->xStep + context->xHalf) >> kStretchFractionBits;
    return RowPixels(context->rowBuffer + 4 * first);
}

template <int kFirstPlane, ScreenRule kRule, bool kComplement, bool kUnitStep>
uint32_t RenderRow(const StretchContext* context) {
    // The destination bits before the run's first pixel and after its last one are kept.
    const PlanarOutput<kFirstPlane, kComplement> output(context->planeRow, true);
    uint32_t dots = 0;
    if constexpr (kUnitStep) {
        dots = BinarizeRunAgainst<kRule, kFirstPlane>(context->matrixSet, context->cursor,
                                                      UnitStepPixels(context), output,
                                                      context->firstBit, context->clipWidth);
    } else {
        dots = BinarizeRunAgainst<kRule, kFirstPlane>(context->matrixSet, context->cursor,
                                                      SampledPixels(context), output,
                                                      context->firstBit, context->clipWidth);
    }
    return output.InkWord(dots);
}

template <int kFirstPlane, bool kUnitStep>
RowRenderer SelectForPlanes(int32_t outputMode) {
    switch (outputMode) {
        case kModeDirect:
            return RenderRow<kFirstPlane, ScreenRule::kDirect, false, kUnitStep>;
        case kModeDirectComplement:
            return RenderRow<kFirstPlane, ScreenRule::kDirect, true, kUnitStep>;
        case kModeInvertedComplement:
            return RenderRow<kFirstPlane, ScreenRule::kInverted, true, kUnitStep>;
        default:
            return RenderRow<kFirstPlane, ScreenRule::kInverted, false, kUnitStep>;
    }
}

template <bool kUnitStep>
RowRenderer SelectForStep(int32_t firstPlane, int32_t outputMode) {
    return firstPlane == kBlackPlane ? SelectForPlanes<kBlackPlane, kUnitStep>(outputMode)
                                     : SelectForPlanes<kFirstColorPlane, kUnitStep>(outputMode);
}

}  // namespace

RowRenderer SelectRowRenderer(const StretchContext& context, int32_t firstPlane,
                              int32_t outputMode) {
    const bool unitStep = context.xStep == int64_t{1} << kStretchFractionBits;
    return unitStep ? SelectForStep<true>(firstPlane, outputMode)
                    : SelectForStep<false>(firstPlane, outputMode);
}

}  // namespace veldrina
