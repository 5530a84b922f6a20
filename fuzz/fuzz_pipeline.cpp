// The row colour pipeline and the chain drivers of both engines, reached from inside the library:
// images drawn as for the other targets are copied once per engine, and rows of exactly their
// length are converted by TranslateRow several times in a row (engine B's caches persisting),
// with the colour spaces and options drawn from the input. When the image is well formed and its
// caches can never answer, both engines must give the same rows and results, bit for bit, and
// each must give the rows of the straightforward reference pipeline (reference_pipeline.h) run on
// a copy of its own.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "harness.h"
#include "link/chain_driver.h"
#include "reference_pipeline.h"
#include "transform/color_transform.h"
#include "transform/translate_row.h"
#include "transform_image.h"
#include "transform_integrity.h"
#include "veldrina/veldrina.h"

namespace {

using vfuzz::Block;
using vfuzz::Input;

uint32_t DrawSpace(Input& in) {
    static constexpr uint32_t kSpaces[] = {0x52474220u, 0x434D5920u, 0x434D594Bu, 0x52474220u};
    return in.OneIn(16) ? in.U32() : kSpaces[in.Below(4)];
}

// Converts `original` through the reference copy of engine e's transform and aborts when the
// library's row or result differs.
void ExpectReferenceRow(ColorTransform* reference, const Block& original, const uint8_t* row,
                        int32_t result, uint32_t srcSpace, int32_t pixels, uint32_t dstSpace,
                        uint32_t options) {
    Block expected(original.size());
    std::memcpy(expected.data(), original.data(), original.size());
    const int32_t expectedResult =
        vref::TranslateRow(reference, srcSpace, expected.data(), pixels, dstSpace, options);
    if (expectedResult != result || std::memcmp(expected.data(), row, original.size()) != 0) {
        std::fprintf(stderr, "engine %u differs from the reference over %d pixels\n",
                     reference->engineFlag, pixels);
        std::abort();
    }
}

void ConvertRows(ColorTransform* const engines[2], ColorTransform* const references[2],
                 bool compare, Input& in) {
    static std::vector<uint8_t> snapshots[2];
    const vfuzz::TransformIntegrity integrity[2] = {{engines[0], snapshots[0]},
                                                    {engines[1], snapshots[1]}};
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
        const size_t bytes = size_t(pixels) * 4;
        Block rowA(bytes), rowB(bytes);
        vfuzz::DrawPixels(in, rowA.data(), bytes, 4);
        for (size_t at = 3; compare && at < bytes; at += 4) {
            if (rowA.data()[at] == vfuzz::kNeverMatchingByte) {
                rowA.data()[at] ^= 1;  // keeps every key away from the caches
            }
        }
        std::memcpy(rowB.data(), rowA.data(), bytes);
        Block original(bytes);
        std::memcpy(original.data(), rowA.data(), bytes);
        int32_t results[2];
        uint8_t* rowsOf[2] = {rowA.data(), rowB.data()};
        for (int e = 0; e < 2; ++e) {
            veldrina::SelectChainDriver(engines[e]);
            if (!compare) {
                vfuzz::MaybeFailAnAllocation(in);  // a refused row would differ on purpose
            }
            results[e] =
                veldrina::TranslateRow(engines[e], srcSpace, rowsOf[e], pixels, dstSpace, options);
            vtest::FailAllocation(0);
            integrity[e].Check("a row through the pipeline");
            if (compare && references[e] != nullptr) {
                ExpectReferenceRow(references[e], original, rowsOf[e], results[e], srcSpace, pixels,
                                   dstSpace, options);
            }
        }
        if (compare &&
            (results[0] != results[1] || std::memcmp(rowA.data(), rowB.data(), bytes) != 0)) {
            std::fprintf(stderr, "engines differ: results %d and %d over %d pixels\n", results[0],
                         results[1], pixels);
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    const size_t liveBefore = vtest::LiveBlocks();
    static const vfuzz::TailBuffer room(vfuzz::kLargeCapacity);
    const bool differential = in.Below(2) == 0;
    const vfuzz::Image image = vfuzz::DrawImage(
        in, room, differential ? vfuzz::Caches::kNeverMatching : vfuzz::Caches::kDrawn);
    if (image.data == nullptr) {
        return 0;
    }
    const bool compare = differential && image.shape == vfuzz::Shape::kWellFormed;
    ColorTransform* engines[2] = {};
    ColorTransform* references[2] = {};
    for (uint32_t e = 0; e < 2; ++e) {
        vfuzz::SetU32(image, vfuzz::kImageEngineFlag, e);
        engines[e] = CopyColorTransformMToH(image.data);
        references[e] = compare ? CopyColorTransformMToH(image.data) : nullptr;
    }
    if (engines[0] != nullptr && engines[1] != nullptr) {
        ConvertRows(engines, references, compare, in);
    }
    for (uint32_t e = 0; e < 2; ++e) {
        FreeColorTransform(engines[e]);
        FreeColorTransform(references[e]);
    }
    vfuzz::ExpectNoLeak(liveBefore, "the row pipeline");
    return 0;
}
