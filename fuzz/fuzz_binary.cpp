// The bitmap-to-binary conversions, at the bitmap's own size and rescaled: arguments, threshold
// matrices and bitmaps drawn from the input, every buffer of exactly the size the arguments
// describe, the transform drawn as in the transform harness and used by several calls in a row.
#include <cstdint>
#include <vector>

#include "harness.h"
#include "matrix_set.h"
#include "transform_image.h"
#include "veldrina/veldrina.h"

namespace {

using vfuzz::Block;
using vfuzz::Input;

int32_t DrawLayout(Input& in) {
    return in.OneIn(16) ? static_cast<int32_t>(in.Below(6)) : 1 + in.Range(0, 2);
}

int64_t PixelBytes(int32_t layout) { return layout == 1 ? 3 : 4; }

// A source bitmap of `rows` rows `stride` apart (either sign), exactly as large as they need.
struct Bitmap {
    std::unique_ptr<Block> block;
    uint8_t* first = nullptr;  // what the call gets as its bits argument
    int32_t stride = 0;
};

Bitmap DrawBitmap(Input& in, int64_t rows, int64_t rowBytes, bool storedUpward) {
    Bitmap b;
    int64_t step = rowBytes + in.Range(0, 7);
    if (in.OneIn(16)) {
        step = in.Range(0, static_cast<int32_t>(rowBytes));
    }
    const size_t bytes = rows <= 0 ? 0 : size_t((rows - 1) * step + rowBytes);
    b.block = std::make_unique<Block>(bytes);
    vfuzz::DrawPixels(in, b.block->data(), bytes, 4);
    // The stored rows run the other way: the call's first row is the last one in memory.
    b.first = b.block->data() + (storedUpward && rows > 0 ? (rows - 1) * step : 0);
    b.stride = static_cast<int32_t>(storedUpward ? -step : step);
    return b;
}

int32_t DrawWidth(Input& in) {
    if (in.OneIn(32)) {
        return 4799 + static_cast<int32_t>(in.Below(4));  // around the scratch limit
    }
    return in.OneIn(32) ? -static_cast<int32_t>(in.Below(3)) : static_cast<int32_t>(in.Below(49));
}

void CallToBinary(ColorTransform* t, Input& in, bool cache) {
    const int32_t layout = DrawLayout(in);
    const int32_t width = DrawWidth(in);
    const int32_t height = in.Range(-6, 6);
    const int64_t rows = height < 0 ? -int64_t{height} : height;
    const int64_t rowBytes = width > 0 ? width * PixelBytes(layout) : 0;
    Bitmap bitmap = DrawBitmap(in, rows, rowBytes, in.OneIn(4));

    static constexpr int32_t kKinds[] = {1, 4, 1, 4, 2, 0};
    const int32_t outputKind = in.OneIn(16) ? static_cast<int32_t>(in.U32()) : kKinds[in.Below(6)];
    const int64_t w = width > 0 ? width : 0;
    int64_t outBytes = 0;
    if (outputKind == 1) {
        outBytes = rows * ((w + 1) / 2);
    } else if (outputKind == 4) {
        outBytes = 4 * rows * ((w + 7) / 8);
    }
    Block out{size_t(outBytes)};
    in.Expand(out.data(), out.size());

    vfuzz::DrawnMatrixSet matrices;
    vfuzz::DrawMatrixSet(in, matrices);
    const uint32_t flags = in.OneIn(8) ? in.U32() : in.Below(8);
    vfuzz::MaybeFailAnAllocation(in);
    (cache ? TranslateRGBBitmapToBinaryCache : TranslateRGBBitmapToBinary)(
        t, bitmap.first, layout, width, height, bitmap.stride, out.data(), outputKind,
        &matrices.set, flags);
}

void CallWithScaling(ColorTransform* t, Input& in) {
    const int32_t layout = in.OneIn(8) ? DrawLayout(in) : 2;
    const int32_t width = DrawWidth(in);
    const int32_t height = in.Range(-8, 8);
    const int64_t rows = height < 0 ? -int64_t{height} : height;
    const int64_t rowBytes = width > 0 ? width * 4 : 0;
    Bitmap bitmap = DrawBitmap(in, rows, rowBytes, in.OneIn(4));

    uint32_t dstWidth = in.Below(65);
    uint32_t dstHeight = in.Below(33);
    if (in.OneIn(64)) {
        dstWidth = 4000 + in.Below(2000);  // wide output rows
    }
    if (in.OneIn(1024)) {
        dstWidth = (1u << 23) + in.Below(1u << 20);  // where the steps run out of fraction bits
        dstHeight = 1 + in.Below(2);
    }
    const size_t outBytes = size_t{4} * dstHeight * ((uint64_t{dstWidth} + 7) / 8);
    Block out(outBytes);
    in.Expand(out.data(), out.size());

    vfuzz::DrawnMatrixSet matrices;
    vfuzz::DrawMatrixSet(in, matrices);
    const uint32_t flags = in.OneIn(8) ? in.U32() : in.Below(8);
    const uint32_t unusedKind = in.U32();
    vfuzz::MaybeFailAnAllocation(in);
    TranslateRGBBitmapToBinaryWithScaling(t, bitmap.first, layout, width, height, bitmap.stride,
                                          out.data(), unusedKind, &matrices.set, flags, dstWidth,
                                          dstHeight);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    const size_t liveBefore = vtest::LiveBlocks();
    static const vfuzz::TailBuffer room(vfuzz::kLargeCapacity);
    const vfuzz::Image image = vfuzz::DrawImage(in, room);
    if (image.data == nullptr) {
        return 0;
    }
    vfuzz::SetU32(image, vfuzz::kImageEngineFlag, in.Below(2));
    ColorTransform* t = CopyColorTransformMToH(image.data);
    if (t == nullptr) {
        return 0;
    }
    const uint32_t calls = 1 + in.Below(3);
    for (uint32_t c = 0; c < calls; ++c) {
        switch (in.Below(3)) {
            case 0: CallToBinary(t, in, false); break;
            case 1: CallToBinary(t, in, true); break;
            default: CallWithScaling(t, in); break;
        }
        vtest::FailAllocation(0);
    }
    FreeColorTransform(t);
    vfuzz::ExpectNoLeak(liveBefore, "the bitmap conversions");
    return 0;
}
