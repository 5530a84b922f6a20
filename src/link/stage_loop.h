// The row loop that every stage of both engines runs, and the four stage kinds.
//
// A stage takes the pixels of a row from first to last. For each it forms the key (the pixel's raw
// input bytes, taken before an in-place stage overwrites them) and asks its memo for the output:
// engine A's memo remembers the previous pixel of the call, engine B's is the link's result cache.
// A pixel the memo does not answer is split, its simplex selected and the output interpolated,
// and the memo is told the key and the output. Everything else about a link (kind, parameters,
// kernel, conversion loop) is fixed once per call, before the first pixel.
#pragma once

#include <cstdint>
#include <cstring>

#include "link/custom_link.h"
#include "link/grid_split.h"
#include "link/interpolation_kernels.h"
#include "link/kernel_params.h"
#include "link/link_plan.h"
#include "link/simplex_select.h"

namespace veldrina {

// Rows of working pixels: one byte per channel.
struct WorkingRow {
    static constexpr int32_t kBytes = 4;
    static constexpr int32_t kChannelBytes = 1;
    using Key = uint32_t;
};

// Rows of IntermediatePixels: 16 bits per channel, little-endian.
struct IntermediateRow {
    static constexpr int32_t kBytes = 8;
    static constexpr int32_t kChannelBytes = 2;
    using Key = uint64_t;
};

// A row of IntermediatePixels as the bytes the row loop walks.
inline uint8_t* Bytes(IntermediatePixel* row) {
    return reinterpret_cast<uint8_t*>(row);
}
inline const uint8_t* Bytes(const IntermediatePixel* row) {
    return reinterpret_cast<const uint8_t*>(row);
}

template <class Row>
inline typename Row::Key LoadKey(const uint8_t* pixel) {
    typename Row::Key key;
    std::memcpy(&key, pixel, sizeof key);
    return key;
}

// Calls the kernel the plan chose.
struct KernelFromPlan {
    template <int Inputs, class Out>
    static void Run(const LinkPlan& plan, uint8_t* out, const int32_t* fractions,
                    const int32_t* vertices) {
        if constexpr (Out::kChannelBytes == 1) {
            plan.kernel(out, nullptr, fractions, vertices, plan.params.shift, plan.lut);
        } else {
            plan.kernel(nullptr, reinterpret_cast<IntermediatePixel*>(out), fractions, vertices,
                        plan.params.shift, plan.lut);
        }
    }
};

// Has the interpolation of a fixed kind written out in the stage.
template <int Outputs, int EntryBytes>
struct KernelInline {
    template <int Inputs, class Out>
    static void Run(const LinkPlan& plan, uint8_t* out, const int32_t* fractions,
                    const int32_t* vertices) {
        static_assert(Out::kChannelBytes == EntryBytes);
        if constexpr (EntryBytes == 1) {
            Interpolate<Inputs, Outputs, 1>(out, nullptr, fractions, vertices, plan.params.shift,
                                            plan.lut);
        } else {
            Interpolate<Inputs, Outputs, 2>(nullptr, reinterpret_cast<IntermediatePixel*>(out),
                                            fractions, vertices, plan.params.shift, plan.lut);
        }
    }
};

// One pixel through the link: split, select, interpolate. `out` may be `in`.
template <class In, class Out, int Inputs, class Kernel>
inline void EvaluatePixel(const LinkPlan& plan, const uint8_t* in, uint8_t* out) {
    int32_t indices[4];
    int32_t fractions[4];
    int32_t vertices[5];
    const KernelParams& p = plan.params;
    SplitChannels<Inputs, In::kChannelBytes>(in, indices, fractions, p.shift, p.fractionMask,
                                             p.lastCell, p.fullFraction);
    SelectSimplex<Inputs>(indices, fractions, vertices, kNodeShift, plan.gridPoints,
                          plan.vertexOffsets);
    Kernel::template Run<Inputs, Out>(plan, out, fractions, vertices);
}

// Converts `pixelCount` (at least 1) pixels from `in` to `out`, which may be the same row.
using RowConverter = void (*)(const LinkPlan& plan, const uint8_t* in, uint8_t* out,
                              int32_t pixelCount);

template <class In, class Out, int Inputs, class Kernel, class Memo>
void ConvertRow(const LinkPlan& plan, const uint8_t* in, uint8_t* out, int32_t pixelCount) {
    Memo memo(plan.cacheBlock);
    for (int32_t i = 0; i < pixelCount; ++i) {
        const uint8_t* source = in + int64_t{In::kBytes} * i;
        uint8_t* target = out + int64_t{Out::kBytes} * i;
        const typename In::Key key = LoadKey<In>(source);
        if (memo.Answer(key, target)) {
            continue;
        }
        EvaluatePixel<In, Out, Inputs, Kernel>(plan, source, target);
        memo.Remember(key, target);
    }
}

// The four stage kinds: rows read and written, the links accepted, and the conversion loop for an
// accepted link. Memo<In, Out> is the engine's memo; its kBlockBytes is the cache block the stage
// needs (0: none).

// A lone link: working pixels in place, 8-bit entries, any channel counts.
struct LoneStage {
    using In = WorkingRow;
    using Out = WorkingRow;
    static constexpr uint32_t kAcceptedCodes = CodeBit(kCode3In3Out8) | CodeBit(kCode3In4Out8) |
                                               CodeBit(kCode4In3Out8) | CodeBit(kCode4In4Out8);
    template <template <class, class> class Memo>
    static RowConverter Converter(const LinkPlan& plan) {
        using M = Memo<In, Out>;
        return plan.code == kCode3In3Out8 || plan.code == kCode3In4Out8
                   ? ConvertRow<In, Out, 3, KernelFromPlan, M>
                   : ConvertRow<In, Out, 4, KernelFromPlan, M>;
    }
};

// The first link of a chain: working pixels to IntermediatePixels, 3 or 4 inputs, 3 outputs,
// 16-bit entries.
struct FirstStage {
    using In = WorkingRow;
    using Out = IntermediateRow;
    static constexpr uint32_t kAcceptedCodes = CodeBit(kCode3In3Out16) | CodeBit(kCode4In3Out16);
    template <template <class, class> class Memo>
    static RowConverter Converter(const LinkPlan& plan) {
        using M = Memo<In, Out>;
        return plan.code == kCode3In3Out16 ? ConvertRow<In, Out, 3, KernelInline<3, 2>, M>
                                           : ConvertRow<In, Out, 4, KernelInline<3, 2>, M>;
    }
};

// A middle link: IntermediatePixels in place, 16-bit entries, any channel counts.
struct MiddleStage {
    using In = IntermediateRow;
    using Out = IntermediateRow;
    static constexpr uint32_t kAcceptedCodes = CodeBit(kCode3In3Out16) | CodeBit(kCode3In4Out16) |
                                               CodeBit(kCode4In3Out16) | CodeBit(kCode4In4Out16);
    template <template <class, class> class Memo>
    static RowConverter Converter(const LinkPlan& plan) {
        using M = Memo<In, Out>;
        return plan.code == kCode3In3Out16 || plan.code == kCode3In4Out16
                   ? ConvertRow<In, Out, 3, KernelFromPlan, M>
                   : ConvertRow<In, Out, 4, KernelFromPlan, M>;
    }
};

// The last link of a chain: IntermediatePixels to working pixels, 3 inputs, 3 or 4 outputs,
// 8-bit entries.
struct LastStage {
    using In = IntermediateRow;
    using Out = WorkingRow;
    static constexpr uint32_t kAcceptedCodes = CodeBit(kCode3In3Out8) | CodeBit(kCode3In4Out8);
    template <template <class, class> class Memo>
    static RowConverter Converter(const LinkPlan& plan) {
        using M = Memo<In, Out>;
        return plan.code == kCode3In3Out8 ? ConvertRow<In, Out, 3, KernelInline<3, 1>, M>
                                          : ConvertRow<In, Out, 3, KernelInline<4, 1>, M>;
    }
};

// A stage call: plan the link (-1 when the stage does not accept it, before anything is
// written), then convert the row. A pixelCount of 0 or less converts nothing and is the result.
template <class Stage, template <class, class> class Memo>
int32_t RunStage(const CustomLink* link, const uint8_t* in, uint8_t* out, int32_t pixelCount) {
    LinkPlan plan;
    if (!PlanLink(link, Stage::In::kChannelBytes, Stage::kAcceptedCodes,
                  Memo<typename Stage::In, typename Stage::Out>::kBlockBytes, &plan)) {
        return -1;
    }
    if (pixelCount <= 0) {
        return pixelCount;
    }
    const RowConverter convert = Stage::template Converter<Memo>(plan);
    convert(plan, in, out, pixelCount);
    return pixelCount;
}

}  // namespace veldrina
