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

#include "common/byte_order.h"
#include "link/custom_link.h"
#include "link/grid_split.h"
#include "link/kernel_params.h"
#include "link/lane_sum.h"
#include "link/link_plan.h"
#include "link/simplex_select.h"
#include "link/simplex_table.h"
#include "link/table_evaluator.h"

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
// one function for its grid size, channel counts and entry width, so that the shift, the masks
// and the axis strides are constants; only the table of simplex offsets comes from the link, built
// before the first pixel. Links of 4 inputs, 16-bit channel values and short rows take this one;
// 3-input links on longer rows of 8-bit values take TableEvaluator (table_evaluator.h), whose
// lookups stand for the split, the comparisons and the sort below.
//
// Split: a channel value v (ChannelBytes wide, at most 255 or 65535) lies in cell v >> shift at
// fraction v & fractionMask, and the maximum value in cell lastCell at fullFraction. As
// lastCell = gridPoints - 2 = max >> shift and fullFraction = (max & fractionMask) + 1 for both
// grid sizes and widths, both cases are cell = v >> shift and
// fraction = (v & fractionMask) + ((v + 1) >> (8 * ChannelBytes)).
template <int GridPoints, int Inputs, int Outputs, int EntryBytes, class In, bool SplitTable>
class SimplexEvaluator {
    static_assert(GridPoints == 17 || GridPoints == 33);

  public:
    using Sum = LaneSum<Outputs, EntryBytes, In::kChannelBytes>;
    using Pixel = typename Sum::Pixel;
    static constexpr size_t kAxes = Inputs;
    static constexpr uint32_t kValueBits = 8 * In::kChannelBytes;
    // The KernelParams of the grid for this channel width.
    static constexpr uint32_t kShift =
        (GridPoints == 17 ? 4 : 3) + (In::kChannelBytes == 2 ? 8 : 0);
    static constexpr uint32_t kFullFraction = uint32_t{1} << kShift;
    static constexpr uint32_t kFractionMask = kFullFraction - 1;

    // Entries from a node to the next node along axis a: 4 x g^(Inputs - 1 - a).
    static constexpr uint32_t Stride(int a) {
        uint32_t stride = uint32_t{1} << kNodeShift;
        for (int b = a + 1; b < Inputs; ++b) {
            stride *= GridPoints;
        }
        return stride;
    }

    explicit SimplexEvaluator(const LinkPlan& plan) : table_(plan.vertexOffsets), lut_(plan.lut) {
        if constexpr (kSplitTable) {
            for (uint32_t v = 0; v < 256; ++v) {
                const uint32_t fraction = (v & kFractionMask) + ((v + 1) >> kValueBits);
                split_[v] = static_cast<uint16_t>((v >> kShift) | (fraction << 8));
            }
        }
    }

    Pixel Evaluate(const uint8_t* pixel) const {
        uint32_t fractions[kAxes];
        uint32_t base = 0;  // entry index of the cell's base node; inside the table (PlanLink)
        for (int a = 0; a < Inputs; ++a) {
            const uint32_t v = static_cast<uint32_t>(ChannelValue<In::kChannelBytes>(pixel, a));
            if constexpr (kSplitTable) {
                const uint32_t split = split_[v];
                base += (split & 0xFFu) * Stride(a);
                fractions[a] = split >> 8;
            } else {
                base += (v >> kShift) * Stride(a);
                fractions[a] = (v & kFractionMask) + ((v + 1) >> kValueBits);
            }
        }
        const auto& row = table_.rows[SimplexTable<Inputs>::Bits(fractions)];
        uint32_t sorted[kAxes];
        for (size_t j = 0; j < kAxes; ++j) {
            sorted[j] = fractions[row.axis[j]];
        }

        Sum sum;
        sum.Add(lut_, base, kFullFraction - sorted[0]);
        for (size_t j = 1; j <= kAxes; ++j) {
            const uint32_t next = j < kAxes ? sorted[j] : 0;
            sum.Add(lut_, base + row.offset[j - 1], sorted[j - 1] - next);
        }
        return sum.Result(kShift);
    }

  private:
    // 8-bit channel values of longer rows are split by a table of the 256 values,
    // cell | fraction << 8, built for the call (512 bytes on the stack); short rows and 16-bit
    // values by the arithmetic above.
    static constexpr bool kSplitTable = SplitTable;
    static_assert(!SplitTable || In::kChannelBytes == 1);

    SimplexTable<Inputs> table_;
    const uint8_t* lut_;
    uint16_t split_[kSplitTable ? 256 : 1];
};

// Converts `pixelCount` (at least 1) pixels from `in` to `out`, which may be the same row.
using RowConverter = void (*)(const LinkPlan& plan, const uint8_t* in, uint8_t* out,
                              int32_t pixelCount);

// Pixels i, i + 1, ... that repeat `key` take `result`; returns the first pixel that does not
// repeat it. Where the key is one 32-bit word, four pixels are compared at a time as two 64-bit
// words, then two, then one.
template <class In, class Out>
[[gnu::always_inline]] inline size_t CopyRun(const uint8_t* in, uint8_t* out, size_t i, size_t n,
                                             typename In::Key key, typename Out::Key result) {
    if constexpr (In::kBytes == 4) {
        const uint64_t keys = key | (uint64_t{key} << 32);
        const size_t fours = n >= 3 ? n - 3 : 0;  // i < fours: pixels i .. i + 3 in the row
        const size_t pairs = n - 1;               // i < pairs: pixels i, i + 1
        if constexpr (Out::kBytes == 4) {
            const uint64_t results = result | (uint64_t{result} << 32);
            while (i < fours && LoadU64(in + 4 * i) == keys && LoadU64(in + 4 * i + 8) == keys) {
                StoreU64(out + 4 * i, results);
                StoreU64(out + 4 * i + 8, results);
                i += 4;
            }
            if (i < pairs && LoadU64(in + 4 * i) == keys) {
                StoreU64(out + 4 * i, results);
                i += 2;
            }
        } else {
            while (i < pairs && LoadU64(in + 4 * i) == keys) {
                StoreKey<Out>(out + 8 * i, result);
                StoreKey<Out>(out + 8 * i + 8, result);
                i += 2;
            }
        }
    }
    while (i < n && LoadKey<In>(in + In::kBytes * i) == key) {
        StoreKey<Out>(out + Out::kBytes * i, result);
        ++i;
    }
    return i;
}

// The row loop: the memo answers from the key, or the pixel is evaluated and the memo told. The
// pixels that repeat the one before take its output in a loop of their own, as both engines
// answer such a pixel from the previous one without any other change. An in-place stage reads the
// whole input pixel before its output is stored.
template <class In, class Out, class Evaluator, class Memo>
void ConvertRow(const LinkPlan& plan, const uint8_t* in, uint8_t* out, int32_t pixelCount) {
    static_assert(sizeof(typename Evaluator::Pixel) == Out::kBytes);
    const Evaluator evaluator(plan);
    Memo memo(plan.cacheBlock);
    const size_t n = static_cast<size_t>(pixelCount);
    size_t i = 0;
    typename In::Key key = LoadKey<In>(in);
    for (;;) {
        const uint8_t* source = in + In::kBytes * i;
        typename Out::Key result;
        if (!memo.Answer(key, result)) {
            result = evaluator.Evaluate(source);
            memo.Remember(key, result);
        }
        StoreKey<Out>(out + Out::kBytes * i, result);
        if (++i == n) {
            return;
        }
        typename In::Key next = LoadKey<In>(in + In::kBytes * i);
        if (next == key) {
            i = CopyRun<In, Out>(in, out, i, n, key, result);
            if (i == n) {
                return;
            }
            next = LoadKey<In>(in + In::kBytes * i);
        }
        key = next;
    }
}

// Rows of at least this many pixels of 8-bit values pay for building the split tables: the one
// table of SimplexEvaluator (4 inputs), the three of TableEvaluator (3 inputs).
inline constexpr int32_t kSplitTablePixels = 128;

// The converter of an accepted link: one instantiation per grid size, per combination code that
// the stage accepts and, for 8-bit values, with and without the split tables.
template <class Stage, int Code, class Memo, int GridPoints>
RowConverter ConverterForGrid(int32_t pixelCount) {
    using In = typename Stage::In;
    using Out = typename Stage::Out;
    constexpr int kInputs = Code >= kCode4In3Out8 ? 4 : 3;
    constexpr int kOutputs = (Code - kCode3In3Out8) % 4 >= 2 ? 4 : 3;
    constexpr int kEntryBytes = Code % 2 == 0 ? 1 : 2;
    if constexpr (In::kChannelBytes == 1 && kInputs == 3) {
        if (pixelCount >= kSplitTablePixels) {
            return ConvertRow<In, Out, TableEvaluator<GridPoints, kOutputs, kEntryBytes>, Memo>;
        }
    } else if constexpr (In::kChannelBytes == 1) {
        if (pixelCount >= kSplitTablePixels) {
            return ConvertRow<
                In, Out, SimplexEvaluator<GridPoints, kInputs, kOutputs, kEntryBytes, In, true>,
                Memo>;
        }
    }
    return ConvertRow<
        In, Out, SimplexEvaluator<GridPoints, kInputs, kOutputs, kEntryBytes, In, false>, Memo>;
}

template <class Stage, class Memo, int Code = kCode3In3Out8>
RowConverter ConverterFor(const LinkPlan& plan, int32_t pixelCount) {
    if constexpr (Code > kCode4In4Out16) {
        return nullptr;  // not reached: the plan holds one of the stage's codes
    } else {
        if constexpr ((Stage::kAcceptedCodes & CodeBit(Code)) != 0) {
            if (plan.code == Code) {
                return plan.gridPoints == 17 ? ConverterForGrid<Stage, Code, Memo, 17>(pixelCount)
                                             : ConverterForGrid<Stage, Code, Memo, 33>(pixelCount);
            }
        }
        return ConverterFor<Stage, Memo, Code + 1>(plan, pixelCount);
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
};

// The first link of a chain: working pixels to IntermediatePixels, 3 or 4 inputs, 3 outputs,
// 16-bit entries.
struct FirstStage {
    using In = WorkingRow;
    using Out = IntermediateRow;
    static constexpr uint32_t kAcceptedCodes = CodeBit(kCode3In3Out16) | CodeBit(kCode4In3Out16);
};

// A middle link: IntermediatePixels in place, 16-bit entries, any channel counts.
struct MiddleStage {
    using In = IntermediateRow;
    using Out = IntermediateRow;
    static constexpr uint32_t kAcceptedCodes = CodeBit(kCode3In3Out16) | CodeBit(kCode3In4Out16) |
                                               CodeBit(kCode4In3Out16) | CodeBit(kCode4In4Out16);
};

// The last link of a chain: IntermediatePixels to working pixels, 3 inputs, 3 or 4 outputs,
// 8-bit entries.
struct LastStage {
    using In = IntermediateRow;
    using Out = WorkingRow;
    static constexpr uint32_t kAcceptedCodes = CodeBit(kCode3In3Out8) | CodeBit(kCode3In4Out8);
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
    const RowConverter convert = ConverterFor<Stage, Memo<In, Out>>(plan, pixelCount);
    convert(plan, in, out, pixelCount);
    return pixelCount;
}

}  // namespace veldrina
