// The row loop that every stage of both engines runs, and the four stage kinds.
//
// A stage takes the pixels of a row from first to last. For each it forms the key (the pixel's raw
// input bytes, taken before an in-place stage overwrites them) and asks its memo for the output:
// engine A's memo remembers the previous pixel of the call, engine B's is the link's result cache.
// A pixel the memo does not answer is split, its simplex selected and the output interpolated,
// and the memo is told the key and the output. Everything else about a link (kind, parameters,
// the table of simplex offsets, the conversion loop) is fixed once per call, before the first
// pixel; the loop calls no function per pixel.
#pragma once

#include <cstdint>
#include <cstring>

#include "link/custom_link.h"
#include "link/grid_split.h"
#include "link/kernel_params.h"
#include "link/lane_sum.h"
#include "link/link_plan.h"
#include "link/simplex_select.h"
#include "link/simplex_table.h"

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

template <class Row>
inline void StoreKey(uint8_t* pixel, typename Row::Key value) {
    std::memcpy(pixel, &value, sizeof value);
}

// One link kind evaluated pixel by pixel: split, simplex choice and interpolation written out in
// one function for its channel counts and entry width, with everything that depends only on the
// link (parameters, strides, the table of simplex offsets) fixed before the first pixel.
//
// Split: a channel value v (ChannelBytes wide, at most 255 or 65535) lies in cell v >> shift at
// fraction v & fractionMask, and the maximum value in cell lastCell at fullFraction. As
// lastCell = gridPoints - 2 = max >> shift and fullFraction = (max & fractionMask) + 1 for both
// grid sizes and widths, both cases are cell = v >> shift and
// fraction = (v & fractionMask) + ((v + 1) >> (8 * ChannelBytes)).
template <int Inputs, int Outputs, int EntryBytes, class In>
class SimplexEvaluator {
  public:
    using Sum = LaneSum<Outputs, EntryBytes, In::kChannelBytes>;
    using Pixel = typename Sum::Pixel;
    static constexpr uint32_t kValueBits = 8 * In::kChannelBytes;
    static constexpr size_t kAxes = Inputs;

    explicit SimplexEvaluator(const LinkPlan& plan)
        : table_(plan.vertexOffsets),
          lut_(plan.lut),
          shift_(static_cast<uint32_t>(plan.params.shift)),
          fractionMask_(static_cast<uint32_t>(plan.params.fractionMask)) {
        // Entries from a node to the next node along axis a: 4 x g^(Inputs - 1 - a).
        uint32_t stride = uint32_t{1} << kNodeShift;
        for (int a = Inputs - 1; a >= 0; --a) {
            strides_[a] = stride;
            stride *= static_cast<uint32_t>(plan.gridPoints);
        }
    }

    Pixel Evaluate(const uint8_t* pixel) const {
        uint32_t fractions[kAxes];
        uint32_t base = 0;  // entry index of the cell's base node; inside the table (PlanLink)
        for (int a = 0; a < Inputs; ++a) {
            const uint32_t v = static_cast<uint32_t>(ChannelValue<In::kChannelBytes>(pixel, a));
            base += (v >> shift_) * strides_[a];
            fractions[a] = (v & fractionMask_) + ((v + 1) >> kValueBits);
        }
        const uint32_t* offsets = table_.rows[SimplexTable<Inputs>::Bits(fractions)];
        uint32_t sorted[kAxes];
        SortFractions<Inputs>(fractions, sorted);

        Sum sum;
        sum.Add(lut_, base, (uint32_t{1} << shift_) - sorted[0]);
        for (int j = 1; j <= Inputs; ++j) {
            const uint32_t next = j < Inputs ? sorted[j] : 0;
            sum.Add(lut_, base + offsets[j - 1], sorted[j - 1] - next);
        }
        return sum.Result(shift_);
    }

  private:
    SimplexTable<Inputs> table_;
    const uint8_t* lut_;
    uint32_t shift_;
    uint32_t fractionMask_;
    uint32_t strides_[kAxes];
};

// Converts `pixelCount` (at least 1) pixels from `in` to `out`, which may be the same row.
using RowConverter = void (*)(const LinkPlan& plan, const uint8_t* in, uint8_t* out,
                              int32_t pixelCount);

// The row loop: the memo answers from the key, or the pixel is evaluated and the memo told. An
// in-place stage reads the whole input pixel before its output is stored.
template <class In, class Out, int Inputs, int Outputs, int EntryBytes, class Memo>
void ConvertRow(const LinkPlan& plan, const uint8_t* in, uint8_t* out, int32_t pixelCount) {
    using Evaluator = SimplexEvaluator<Inputs, Outputs, EntryBytes, In>;
    static_assert(sizeof(typename Evaluator::Pixel) == Out::kBytes);
    const Evaluator evaluator(plan);
    Memo memo(plan.cacheBlock);
    for (int32_t i = 0; i < pixelCount; ++i) {
        const uint8_t* source = in + int64_t{In::kBytes} * i;
        uint8_t* target = out + int64_t{Out::kBytes} * i;
        const typename In::Key key = LoadKey<In>(source);
        typename Out::Key result;
        if (!memo.Answer(key, result)) {
            result = evaluator.Evaluate(source);
            memo.Remember(key, result);
        }
        StoreKey<Out>(target, result);
    }
}

// The converter of an accepted link: one instantiation per inputs, outputs and entry width.
template <class In, class Out, int EntryBytes, class Memo>
RowConverter ConverterFor(const LinkPlan& plan) {
    const bool fourIn = plan.code == kCode4In3Out8 || plan.code == kCode4In4Out8 ||
                        plan.code == kCode4In3Out16 || plan.code == kCode4In4Out16;
    const bool fourOut = plan.code == kCode3In4Out8 || plan.code == kCode4In4Out8 ||
                         plan.code == kCode3In4Out16 || plan.code == kCode4In4Out16;
    if (fourIn) {
        return fourOut ? ConvertRow<In, Out, 4, 4, EntryBytes, Memo>
                       : ConvertRow<In, Out, 4, 3, EntryBytes, Memo>;
    }
    return fourOut ? ConvertRow<In, Out, 3, 4, EntryBytes, Memo>
                   : ConvertRow<In, Out, 3, 3, EntryBytes, Memo>;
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
    static constexpr int kEntryBytes = 1;
};

// The first link of a chain: working pixels to IntermediatePixels, 3 or 4 inputs, 3 outputs,
// 16-bit entries.
struct FirstStage {
    using In = WorkingRow;
    using Out = IntermediateRow;
    static constexpr uint32_t kAcceptedCodes = CodeBit(kCode3In3Out16) | CodeBit(kCode4In3Out16);
    static constexpr int kEntryBytes = 2;
};

// A middle link: IntermediatePixels in place, 16-bit entries, any channel counts.
struct MiddleStage {
    using In = IntermediateRow;
    using Out = IntermediateRow;
    static constexpr uint32_t kAcceptedCodes = CodeBit(kCode3In3Out16) | CodeBit(kCode3In4Out16) |
                                               CodeBit(kCode4In3Out16) | CodeBit(kCode4In4Out16);
    static constexpr int kEntryBytes = 2;
};

// The last link of a chain: IntermediatePixels to working pixels, 3 inputs, 3 or 4 outputs,
// 8-bit entries.
struct LastStage {
    using In = IntermediateRow;
    using Out = WorkingRow;
    static constexpr uint32_t kAcceptedCodes = CodeBit(kCode3In3Out8) | CodeBit(kCode3In4Out8);
    static constexpr int kEntryBytes = 1;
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
    using In = typename Stage::In;
    using Out = typename Stage::Out;
    const RowConverter convert = ConverterFor<In, Out, Stage::kEntryBytes, Memo<In, Out>>(plan);
    convert(plan, in, out, pixelCount);
    return pixelCount;
}

}  // namespace veldrina
