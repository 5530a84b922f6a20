// TranslateRGBBitmapToBinary: an RGB bitmap at its own size to 1-bit CMYK raster, row by row:
// fetch the row into working pixels, convert it to CMYK (unless the caller asks for none),
// screen it against the caller's matrices and pack the dots into the output.
//
// Every choice the arguments make (pixel layout, where the working row lives, conversion on or
// off, the comparison rule, the output format) is taken before the first row and held as a
// function pointer; the row loop is the same for all of them.
#include <cstddef>
#include <cstdint>

#include "common/color_space.h"
#include "link/chain_driver.h"
#include "platform/memory.h"
#include "screen/plane_packers.h"
#include "screen/row_binarizer.h"
#include "screen/screening.h"
#include "transform/color_transform.h"
#include "transform/pixel_layouts.h"
#include "transform/translate_row.h"

namespace veldrina {
namespace {

constexpr uint64_t kWorkingPixelBytes = 4;

// Bits of the flags argument.
constexpr uint32_t kFlagAlreadyMatched = 0x01;  // handed to the pipeline as its options
constexpr uint32_t kFlagInvertedOutput = 0x02;  // a dot is written as 0
constexpr uint32_t kFlagNoConversion = 0x04;    // the row is screened as read

// Output kinds.
constexpr int32_t kOutputPacked = 1;  // two 4-bit CMYK pixels per byte
constexpr int32_t kOutputPlanar = 4;  // four 1-bit planes C, M, Y, K

constexpr uint32_t kResultSuccess = 1;

// Converts a working row to CMYK; result 1 when converted, 0 when the pipeline failed.
using RowConverter = int32_t (*)(ColorTransform* transform, uint8_t* pixels, int32_t width,
                                 uint32_t options);

int32_t ConvertRowToCmyk(ColorTransform* transform, uint8_t* pixels, int32_t width,
                         uint32_t options) {
    return TranslateRow(transform, kSpaceRgb, pixels, width, kSpaceCmyk, options);
}

int32_t KeepRowAsRead(ColorTransform* /*transform*/, uint8_t* /*pixels*/, int32_t /*width*/,
                      uint32_t /*options*/) {
    return 1;
}

struct OutputFormat {
    PackFormat format;
    bool inverted;
    uint32_t (*inkBits)(uint32_t inkWord);
    int64_t bytesPerRow;
    uint64_t planeSize;  // 0 for the packed format
};

// The output format of a kind, or false for a kind other than 1 or 4. Sizes are in 64 bits:
// with every argument at its extreme, 4 x planeSize stays below 2^61.
bool ChooseOutputFormat(int32_t outputKind, uint32_t flags, int32_t width, uint32_t rows,
                        OutputFormat* format) {
    const bool inverted = (flags & kFlagInvertedOutput) != 0;
    const auto w = static_cast<int64_t>(width);
    if (outputKind == kOutputPacked) {
        *format = {PackFormat::kPacked, inverted, PackedInkBits, (w + 1) / 2, 0};
        return true;
    }
    if (outputKind == kOutputPlanar) {
        const int64_t bytesPerRow = (w + 7) / 8;
        *format = {PackFormat::kPlanar, inverted, PlanarInkBits, bytesPerRow,
                   static_cast<uint64_t>(bytesPerRow) * rows};
        return true;
    }
    return false;
}

// Everything the row loop needs, fixed before the first row.
struct BinaryPlan {
    RowFetch fetch;
    uint8_t* buffer;  // the working row for fetches that read into one
    RowConverter convert;
    uint32_t options;
    RowBinarizer binarize;  // screen and pack; screens in place when the row is the caller's
    OutputFormat format;
    uint8_t* firstSourceRow;  // source row 0
    int64_t sourceStep;       // bytes from one source row to the next, in output order
};

uint32_t TranslateBinaryRows(ColorTransform* transform, const BinaryPlan& plan, int32_t width,
                             uint32_t rows, uint8_t* out, const ThresholdMatrixSet* matrixSet) {
    ScreenCursor cursor;
    StartScreening(matrixSet, &cursor);
    uint32_t inkWord = 0;
    int32_t pending = 0;
    for (uint32_t r = 0; r < rows; ++r) {
        uint8_t* pixels =
            plan.fetch(BitmapRow(plan.firstSourceRow, r, plan.sourceStep), plan.buffer, width);
        // Every row is screened and written; only the last row's result decides the call's.
        pending = plan.convert(transform, pixels, width, plan.options);
        plan.binarize(pixels, width, matrixSet, &cursor,
                      out + static_cast<int64_t>(r) * plan.format.bytesPerRow,
                      plan.format.planeSize, &inkWord);
    }
    return pending == 0 ? 0 : kResultSuccess | plan.format.inkBits(inkWord);
}

}  // namespace
}  // namespace veldrina

extern "C" VELDRINA_API uint32_t VELDRINA_CALL TranslateRGBBitmapToBinary(
    ColorTransform* transform, uint8_t* bits, int32_t layout, int32_t bitmapWidth,
    int32_t bitmapHeight, int32_t bitmapStride, uint8_t* out, int32_t outputKind,
    const ThresholdMatrixSet* matrixSet, uint32_t flags) {
    using namespace veldrina;
    if (bitmapWidth < 0 || bits == nullptr || out == nullptr || matrixSet == nullptr ||
        !ValidateMatrixSet(matrixSet) || transform == nullptr) {
        return 0;
    }
    // abs(INT32_MIN) has no 32-bit value.
    if (bitmapHeight == INT32_MIN) {
        return 0;
    }
    SelectChainDriver(transform);

    const uint32_t rows =
        static_cast<uint32_t>(bitmapHeight < 0 ? -static_cast<int64_t>(bitmapHeight)
                                               : static_cast<int64_t>(bitmapHeight));
    BinaryPlan plan{};
    if (!ChooseOutputFormat(outputKind, flags, bitmapWidth, rows, &plan.format)) {
        return 0;
    }
    if (!IsPixelLayout(layout)) {
        return 0;
    }
    if (rows == 0) {
        return kResultSuccess;  // no row whose conversion could fail
    }

    // Source row 0 is the first stored row, or the last one for a negative height.
    plan.sourceStep = bitmapHeight > 0 ? bitmapStride : -static_cast<int64_t>(bitmapStride);
    plan.firstSourceRow =
        bitmapHeight > 0 ? bits : BitmapRow(bits, static_cast<int64_t>(rows) - 1, bitmapStride);
    plan.convert = (flags & kFlagNoConversion) != 0 ? KeepRowAsRead : ConvertRowToCmyk;
    plan.options = flags & kFlagAlreadyMatched;
    const ScreenRule rule = RuleForBitmapToBinary(matrixSet->polarity);
    plan.binarize = SelectRowBinarizer(rule, plan.format.format, plan.format.inverted);
    plan.fetch = SelectRowRead(layout);
    plan.buffer = transform->scratchRow1;

    void* temporary = nullptr;
    if (bitmapWidth > kScratchPixels) {
        if (layout == kLayoutRgbx) {
            // 4-byte pixels are converted and screened in place: the caller's rows are left
            // holding the screened bytes.
            plan.fetch = FetchRowInPlace;
            plan.binarize = SelectScreenThenPack(rule, plan.format.format, plan.format.inverted);
        } else {
            temporary = AllocZeroed(kWorkingPixelBytes * static_cast<uint64_t>(bitmapWidth));
            if (temporary == nullptr) {
                return 0;
            }
            plan.buffer = static_cast<uint8_t*>(temporary);
        }
    }
    const uint32_t result = TranslateBinaryRows(transform, plan, bitmapWidth, rows, out, matrixSet);
    if (temporary != nullptr) {
        FreeBlock(temporary);
    }
    return result;
}

extern "C" VELDRINA_API uint32_t VELDRINA_CALL TranslateRGBBitmapToBinaryCache(
    ColorTransform* transform, uint8_t* bits, int32_t layout, int32_t bitmapWidth,
    int32_t bitmapHeight, int32_t bitmapStride, uint8_t* out, int32_t outputKind,
    const ThresholdMatrixSet* matrixSet, uint32_t flags) {
    return TranslateRGBBitmapToBinary(transform, bits, layout, bitmapWidth, bitmapHeight,
                                      bitmapStride, out, outputKind, matrixSet, flags);
}
