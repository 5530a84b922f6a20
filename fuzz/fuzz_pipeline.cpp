// The row colour pipeline and the chain drivers of both engines, reached from inside the library:
// images drawn as for the other targets, copied, and rows of exactly their length converted by
// TranslateRow several times in a row (engine B's caches persisting), with the colour spaces and
// options drawn from the input. It covers the link engines independently of any entry point.
#include <cstdint>

#include "harness.h"
#include "link/chain_driver.h"
#include "transform/color_transform.h"
#include "transform/translate_row.h"
#include "transform_image.h"
#include "veldrina/veldrina.h"

namespace {

using vfuzz::Block;
using vfuzz::Input;

uint32_t DrawSpace(Input& in) {
    static constexpr uint32_t kSpaces[] = {0x52474220u, 0x434D5920u, 0x434D594Bu, 0x52474220u};
    return in.OneIn(16) ? in.U32() : kSpaces[in.Below(4)];
}

void ConvertRows(ColorTransform* t, Input& in) {
    const uint32_t rows = 1 + in.Below(4);
    for (uint32_t r = 0; r < rows; ++r) {
        int32_t pixels = static_cast<int32_t>(in.Below(65));
        if (in.OneIn(32)) {
            pixels = 4799 + static_cast<int32_t>(in.Below(4));
        }
        static constexpr uint32_t kOptions[] = {0, 0, 0, 1, 0x10, 0x11};
        const uint32_t options = in.OneIn(16) ? in.U32() : kOptions[in.Below(6)];
        const uint32_t srcSpace = DrawSpace(in);
        const uint32_t dstSpace = DrawSpace(in);
        Block row(size_t(pixels) * 4);
        vfuzz::DrawPixels(in, row.data(), row.size(), 4);
        veldrina::SelectChainDriver(t);
        vfuzz::MaybeFailAnAllocation(in);
        veldrina::TranslateRow(t, srcSpace, row.data(), pixels, dstSpace, options);
        vtest::FailAllocation(0);
    }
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
    for (uint32_t engine = 0; engine < 2; ++engine) {
        vfuzz::SetU32(image, vfuzz::kImageEngineFlag, engine);
        ColorTransform* t = CopyColorTransformMToH(image.data);
        if (t == nullptr) {
            return 0;
        }
        ConvertRows(t, in);
        FreeColorTransform(t);
        vfuzz::ExpectNoLeak(liveBefore, "the row pipeline");
    }
    return 0;
}
