// Transform images through their whole life: each image is copied, translated by several calls in
// a row through TranslateColors and TranslateRGBBitmapBits under both engines (engine B's caches
// persisting between the calls), and freed. Every buffer the calls read or write has exactly the
// size their arguments describe.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "harness.h"
#include "transform_image.h"
#include "transform_integrity.h"
#include "veldrina/veldrina.h"

namespace {

using vfuzz::Block;
using vfuzz::Input;

uint32_t DrawColorType(Input& in) {
    static constexpr uint32_t kTypes[] = {COLOR_RGB,  COLOR_CMYK, COLOR_RGB,
                                          COLOR_CMYK, COLOR_XYZ,  COLOR_Lab};
    return in.OneIn(16) ? in.U32() : kTypes[in.Below(6)];
}

// Row lengths around the 4800-pixel scratch limit come now and then.
uint32_t DrawCount(Input& in, uint32_t usual) {
    if (in.OneIn(32)) {
        return 4799 + in.Below(4);
    }
    if (in.OneIn(64)) {
        return 9599 + in.Below(4);
    }
    return in.Below(usual + 1);
}

void CallTranslateColors(ColorTransform* t, Input& in) {
    const uint32_t count = DrawCount(in, 64);
    const uint32_t inputType = DrawColorType(in);
    const uint32_t outputType = DrawColorType(in);
    Block input(size_t{count} * sizeof(COLOR));
    vfuzz::DrawPixels(in, input.data(), input.size(), sizeof(COLOR));
    const bool inPlace = in.OneIn(4);
    Block output(inPlace ? 0 : input.size());
    in.Expand(output.data(), output.size());
    if (!inPlace) {
        input.Freeze();
    }
    vfuzz::MaybeFailAnAllocation(in);
    TranslateColors(t, reinterpret_cast<const COLOR*>(input.data()), count, inputType,
                    reinterpret_cast<COLOR*>(inPlace ? input.data() : output.data()), outputType);
}

void CallTranslateRGBBitmapBits(ColorTransform* t, Input& in) {
    const int32_t layout = in.OneIn(16) ? static_cast<int32_t>(in.U32()) : 1 + in.Range(0, 2);
    const int64_t pixelBytes = layout == 1 ? 3 : 4;
    int32_t width = static_cast<int32_t>(DrawCount(in, 40));
    int32_t height = in.Range(0, 6);
    if (in.OneIn(32)) {
        width = -width;  // rejected before anything is read
    }
    if (in.OneIn(32)) {
        height = in.OneIn(4) ? INT32_MIN : -1 - height;
    }
    const int64_t rowBytes = width > 0 ? width * pixelBytes : 0;
    int64_t stride = rowBytes + in.Range(0, 7);
    if (in.OneIn(16)) {
        stride = in.Range(0, static_cast<int32_t>(rowBytes));  // rows that overlap
    }
    const bool upward = in.OneIn(4);
    const int64_t rows = height > 0 ? height : 0;
    const size_t bytes = rows == 0 ? 0 : size_t((rows - 1) * stride + rowBytes);
    Block src(bytes);
    vfuzz::DrawPixels(in, src.data(), bytes, size_t(pixelBytes));
    const bool separate = in.Below(2) == 0;
    Block dst(separate ? bytes : 0);
    in.Expand(dst.data(), dst.size());
    if (separate && (layout != 2 || width <= 4800)) {
        src.Freeze();  // only wide rows of layout 2 are converted where they lie
    }
    // Walking upwards: the first row is the last one in memory, and the stride is negative.
    const int64_t firstRow = upward && rows > 0 ? (rows - 1) * stride : 0;
    vfuzz::MaybeFailAnAllocation(in);
    TranslateRGBBitmapBits(t, src.data() + firstRow, layout, width, height,
                           static_cast<int32_t>(upward ? -stride : stride),
                           separate ? dst.data() + firstRow : nullptr);
}

void Translate(ColorTransform* t, Input& in) {
    static std::vector<uint8_t> snapshot;
    const vfuzz::TransformIntegrity integrity(t, snapshot);
    const uint32_t calls = 1 + in.Below(4);
    for (uint32_t c = 0; c < calls; ++c) {
        if (in.Below(2) == 0) {
            CallTranslateColors(t, in);
        } else {
            CallTranslateRGBBitmapBits(t, in);
        }
        vtest::FailAllocation(0);
        integrity.Check("a colour translation");
    }
}

// An image shorter than its fixed header, in a block of exactly its stated size: refused without
// a read past it.
void CopyTinyImage(Input& in) {
    Block image(4 + in.Below(vfuzz::kImageHeaderBytes - 4));
    in.Fill(image.data(), image.size());
    const uint32_t total = static_cast<uint32_t>(image.size());
    std::memcpy(image.data(), &total, 4);
    image.Freeze();
    if (CopyColorTransformMToH(image.data()) != nullptr) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    const size_t liveBefore = vtest::LiveBlocks();
    static const vfuzz::TailBuffer room(vfuzz::kLargeCapacity);
    static const vfuzz::TailBuffer copyRoom(1 << 16);
    if (in.OneIn(32)) {
        CopyTinyImage(in);
        return 0;
    }
    const vfuzz::Image image = in.OneIn(8) ? vfuzz::RawImage(in, room) : vfuzz::DrawImage(in, room);
    if (image.data == nullptr) {
        return 0;
    }
    const bool rawEngine = in.OneIn(16);
    for (uint32_t engine = 0; engine < 2; ++engine) {
        vfuzz::SetU32(image, vfuzz::kImageEngineFlag, rawEngine ? in.U32() | engine : engine);
        // The caller's image is only read: the header and link records, where relocation writes
        // its addresses into the copy, must stay as they were in the original.
        const size_t watched = std::min<size_t>(image.size, vfuzz::kImageHeaderBytes + 4 * 104);
        uint8_t* before = copyRoom.Take(watched);
        std::memcpy(before, image.data, watched);
        vfuzz::MaybeFailAnAllocation(in);
        vfuzz::CopyTimeRewrite rewrite(in, image);
        ColorTransform* t = CopyColorTransformMToH(image.data);
        rewrite.Done();
        vtest::FailAllocation(0);
        if (std::memcmp(before, image.data, watched) != 0) {
            __builtin_trap();
        }
        if (t == nullptr) {
            continue;
        }
        Translate(t, in);
        FreeColorTransform(t);
        vfuzz::ExpectNoLeak(liveBefore, "a transform's life");
    }
    return 0;
}
