// The reference pipeline: the row code of the library as it stood before its stages were
// optimised, one pixel and one channel at a time.
#include "reference_pipeline.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "black/black_generation.h"
#include "common/byte_order.h"
#include "common/color_space.h"

namespace vref {
namespace {

using veldrina::BlackGenParams;
using veldrina::CustomLink;
using veldrina::IntermediatePixel;
using veldrina::LoadU16;
using veldrina::StoreU16;

// ---- Kernel parameters and the link check --------------------------------------------------

struct KernelParams {
    // Number of low bits of a channel value that form the fraction within a grid cell. For 17
    // points and 8-bit channels the four fields are 4, 15, 15 and 16.
    int32_t shift;
    int32_t fractionMask;
    // Index of the last cell, two less than the number of points, because a cell needs a node on
    // either side.
    int32_t lastCell;
    // A whole cell, one more than the mask can yield. SplitChannels uses it only for the highest
    // channel value.
    int32_t fullFraction;
};

// The codes from 10 up are a sum: 4 for four inputs, 2 for four outputs, 1 for 16-bit entries.
// KernelCode relies on that numbering.
constexpr int32_t kCodeUnsupported = 1;
constexpr int32_t kCode3In3Out8 = 10;
constexpr int32_t kCode3In3Out16 = 11;
constexpr int32_t kCode3In4Out8 = 12;
constexpr int32_t kCode3In4Out16 = 13;
constexpr int32_t kCode4In3Out8 = 14;
constexpr int32_t kCode4In3Out16 = 15;
constexpr int32_t kCode4In4Out8 = 16;
constexpr int32_t kCode4In4Out16 = 17;
// Turns a node number into an entry index, as a node takes four entries whatever the output count.
constexpr int32_t kNodeShift = 2;

constexpr uint32_t CodeBit(int32_t code) {
    return 1u << code;
}

int32_t EntryBytes(const CustomLink* link) {
    return link->entryPrecision == 1 ? 1 : 2;
}

// The link's combination code for channel values `channelWidth` bytes wide, and its parameters.
int32_t KernelCode(const CustomLink* link, int32_t channelWidth, KernelParams* params) {
    if (channelWidth != 1 && channelWidth != 2) {
        return kCodeUnsupported;
    }
    int32_t shift = 0;
    // 17 points make 16 cells, so 256 values give 16 per cell (shift 4) and 65536 give 4096 (shift
    // 12). 33 points halve the cell. Other grid sizes are refused because their cells are not
    // handled by a shift.
    if (link->gridPoints == 17) {
        shift = channelWidth == 2 ? 12 : 4;
    } else if (link->gridPoints == 33) {
        shift = channelWidth == 2 ? 11 : 3;
    } else {
        return kCodeUnsupported;
    }
    *params = {shift, (1 << shift) - 1, link->gridPoints - 2, 1 << shift};
    auto isCount = [](int32_t n) { return n == 3 || n == 4; };
    if (!isCount(link->inputChannels) || !isCount(link->outputChannels)) {
        return kCodeUnsupported;
    }
    // Four inputs, three outputs and 16-bit entries give 10 + 4 + 0 + 1 = 15, which is
    // kCode4In3Out16.
    return 10 + (link->inputChannels == 4 ? 4 : 0) + (link->outputChannels == 4 ? 2 : 0) +
           (link->entryPrecision == 1 ? 0 : 1);
}

// Proves once per row that no lookup can leave the table, so the pixel loop needs no bounds
// checks. It takes the highest cell and adds each vertex offset: with 17 points and 3 inputs its
// base is 4605 * 4 = 18420, and the full offset 1228 reaches 19648, exactly the first entry of the
// last node. PlanLink calls it only after KernelCode has limited inputs to 3 or 4.
bool GridFitsTable(const CustomLink* link) {
    const int64_t g = link->gridPoints;
    int64_t nodes = 1;
    int64_t lastCellNode = 0;
    for (int32_t a = 0; a < link->inputChannels; ++a) {
        nodes *= g;
        lastCellNode = lastCellNode * g + (g - 2);
    }
    const int64_t entries = nodes * 4;
    if (link->lut == nullptr || int64_t{link->lutSize} < entries * EntryBytes(link)) {
        return false;
    }
    // Offsets are relative to a cell's base, so the highest base is the worst case for each of
    // them.
    const int64_t lastCellBase = lastCellNode * 4;
    const int64_t lastNodeEntry = entries - 4;
    // Three inputs use 7 corner offsets and four use 15. Slots beyond that are not read, so their
    // content does not matter.
    const int32_t usedOffsets = (1 << link->inputChannels) - 1;
    for (int32_t k = 0; k < usedOffsets; ++k) {
        const int64_t offset = link->vertexOffsets[k];
        if (offset < 0 || lastCellBase + offset > lastNodeEntry) {
            return false;
        }
    }
    return true;
}

// What the pixel loop needs from a link that passed the checks. The pointers still belong to the
// link, so a plan must not outlive it.
struct LinkPlan {
    KernelParams params;
    int32_t code;
    int32_t gridPoints;
    const uint8_t* lut;
    const int32_t* vertexOffsets;
    uint8_t* cacheBlock;
};

// Fills the plan only when every check passes, and leaves it untouched on false. acceptedCodes
// limits the link to the channel and entry widths the stage was compiled for. cacheBlockBytes is 0
// for a memo that needs no block, in which case a missing block is no error.
bool PlanLink(const CustomLink* link, int32_t channelBytes, uint32_t acceptedCodes,
              uint32_t cacheBlockBytes, LinkPlan* plan) {
    KernelParams params{};
    const int32_t code = KernelCode(link, channelBytes, &params);
    if (code == kCodeUnsupported || (acceptedCodes & CodeBit(code)) == 0) {
        return false;
    }
    if (!GridFitsTable(link)) {
        return false;
    }
    if (cacheBlockBytes != 0 &&
        (link->cacheBlock == nullptr || link->cacheBlockSize < cacheBlockBytes)) {
        return false;
    }
    *plan = LinkPlan{params,
                     code,
                     link->gridPoints,
                     link->lut,
                     link->vertexOffsets,
                     cacheBlockBytes != 0 ? link->cacheBlock : nullptr};
    return true;
}

// ---- Split, selection, interpolation -------------------------------------------------------

template <int ChannelBytes>
int32_t ChannelValue(const uint8_t* pixel, int c) {
    if constexpr (ChannelBytes == 1) {
        return pixel[c];
    } else {
        return LoadU16(pixel + 2 * c);
    }
}

// Splits each channel into a cell and a position within it. With shift 4, 200 becomes cell 12 and
// fraction 8. The top value is a special case: 255 would give cell 15 and fraction 15, just short
// of the last node, so it gets fraction 16 and lands on that node exactly.
template <int Channels, int ChannelBytes>
void SplitChannels(const uint8_t* pixel, int32_t* indices, int32_t* fractions,
                   const KernelParams& p) {
    constexpr int32_t kMaxValue = ChannelBytes == 1 ? 0xFF : 0xFFFF;
    for (int c = 0; c < Channels; ++c) {
        const int32_t v = ChannelValue<ChannelBytes>(pixel, c);
        if (v == kMaxValue) {
            indices[c] = p.lastCell;
            fractions[c] = p.fullFraction;
        } else {
            indices[c] = v >> p.shift;
            fractions[c] = v & p.fractionMask;
        }
    }
}

// Picks the corners of the simplex that holds the point: from the base node it walks one axis at a
// time, largest fraction first, to the opposite corner. Fractions come back sorted to match the
// walk. For fractions 8, 3, 8 the axis order is 0, 2, 1, so the offsets read are those of masks 1,
// 5 and 7.
template <int Inputs>
void SelectSimplex(const int32_t* indices, int32_t* fractions, int32_t* vertices,
                   int32_t gridPoints, const int32_t* vertexOffsets) {
    constexpr uint32_t kAxes = Inputs;
    uint32_t node = static_cast<uint32_t>(indices[0]);
    for (int a = 1; a < Inputs; ++a) {
        node = node * static_cast<uint32_t>(gridPoints) + static_cast<uint32_t>(indices[a]);
    }
    const uint32_t base = node << kNodeShift;
    uint32_t order[kAxes];
    for (uint32_t a = 0; a < kAxes; ++a) {
        // An axis's position is the number of axes ahead of it. Equal fractions are ranked by axis
        // number, which keeps positions distinct, so every slot of order is filled.
        uint32_t position = 0;
        for (uint32_t b = 0; b < kAxes; ++b) {
            position +=
                (fractions[b] > fractions[a] || (fractions[b] == fractions[a] && b < a)) ? 1u : 0u;
        }
        order[position] = a;
    }
    int32_t sorted[kAxes];
    uint32_t axes = 0;
    vertices[0] = static_cast<int32_t>(base);
    for (uint32_t j = 0; j < kAxes; ++j) {
        // The mask collects the axes walked so far. Slot 0 of the offsets belongs to mask 1, hence
        // the minus one.
        axes |= 1u << order[j];
        vertices[j + 1] =
            static_cast<int32_t>(base + static_cast<uint32_t>(vertexOffsets[axes - 1]));
        sorted[j] = fractions[order[j]];
    }
    for (uint32_t j = 0; j < kAxes; ++j) {
        fractions[j] = sorted[j];
    }
}

template <int EntryBytes>
int32_t GridEntry(const uint8_t* lut, int32_t index) {
    const uint32_t at = static_cast<uint32_t>(index);
    if constexpr (EntryBytes == 1) {
        return lut[at];
    } else {
        // Widened to 64 bits before doubling, so that a large index cannot wrap.
        return LoadU16(lut + 2 * static_cast<uint64_t>(at));
    }
}

// Writes the output pixel: bytes for 8-bit entries, 16-bit channels for 16-bit entries.
template <int Inputs, int EntryBytes>
void Interpolate(int32_t outputs, uint8_t* out, const int32_t* sortedFractions,
                 const int32_t* vertices, int32_t shift, const uint8_t* lut) {
    // Adds to the base entry each step between neighbouring corners, weighted by that step's
    // fraction. With shift 4, entries 100, 120, 120, 140 and fractions 8, 4, 2, the sum is 1600 +
    // 160 + 0 + 40 = 1800, and 1800 >> 4 gives 112, rounded down. Channels past outputs are
    // written as 0, so a three-output link clears the fourth.
    for (int c = 0; c < 4; ++c) {
        int32_t value = 0;
        if (c < outputs) {
            int32_t previous = GridEntry<EntryBytes>(lut, vertices[0] + c);
            // Because fractions descend, the sum stays a weighted mean scaled by 1 << shift. The
            // largest case, 65535 << 12, fits in 32 bits.
            int32_t sum = previous << shift;
            for (int j = 1; j <= Inputs; ++j) {
                const int32_t entry = GridEntry<EntryBytes>(lut, vertices[j] + c);
                sum += (entry - previous) * sortedFractions[j - 1];
                previous = entry;
            }
            value = sum >> shift;
        }
        if constexpr (EntryBytes == 1) {
            out[c] = static_cast<uint8_t>(value);
        } else {
            StoreU16(out + 2 * c, static_cast<uint16_t>(value));
        }
    }
}

// ---- Rows, memos and stages ----------------------------------------------------------------

struct WorkingRow {
    // The key covers the whole pixel, fourth channel included. For three-input links, pixels that
    // differ only there count as different to a memo although they evaluate alike.
    static constexpr int32_t kBytes = 4;
    static constexpr int32_t kChannelBytes = 1;
    using Key = uint32_t;
};
struct IntermediateRow {
    static constexpr int32_t kBytes = 8;
    static constexpr int32_t kChannelBytes = 2;
    using Key = uint64_t;
};

template <class Row>
typename Row::Key LoadKey(const uint8_t* pixel) {
    typename Row::Key key;
    std::memcpy(&key, pixel, sizeof key);
    return key;
}

// Engine A: the previous pixel of the call.
template <class In, class Out>
class PreviousPixel {
  public:
    // Asks PlanLink for no cache block, so the constructor may be handed null.
    static constexpr uint32_t kBlockBytes = 0;
    explicit PreviousPixel(uint8_t*) {}
    bool Answer(typename In::Key key, uint8_t* out) const {
        // The flag is needed because 0 is a possible pixel: without it, a row starting with key 0
        // would be answered from the empty output.
        if (!valid_ || key != key_) {
            return false;
        }
        std::memcpy(out, output_, Out::kBytes);
        return true;
    }
    void Remember(typename In::Key key, const uint8_t* out) {
        valid_ = true;
        key_ = key;
        std::memcpy(output_, out, Out::kBytes);
    }

  private:
    bool valid_ = false;
    typename In::Key key_ = 0;
    uint8_t output_[Out::kBytes] = {};
};

// Engine B: the link's five-entry result cache, entry 0 as the previous pixel of every call.
template <class In, class Out>
class ResultCache {
  public:
    using Key = typename In::Key;
    // An entry is the key followed by its result. A block takes 40 bytes from 4-byte to 4-byte
    // pixels, 60 when one side has 8 bytes, and 80 when both have.
    static constexpr uint32_t kKeyBytes = In::kBytes;
    static constexpr uint32_t kResultBytes = Out::kBytes;
    static constexpr uint32_t kEntryBytes = kKeyBytes + kResultBytes;
    static constexpr uint32_t kBlockBytes = 5 * kEntryBytes;

    // Entry 0 is only read here, never replaced. The block counts as filled from the first call
    // on, so whoever sets it up must store results that agree with the link's table.
    explicit ResultCache(uint8_t* block) : block_(block), lastKey_(KeyOf(0)) {
        std::memcpy(lastResult_, ResultOf(0), kResultBytes);
    }
    bool Answer(Key key, uint8_t* out) {
        if (key == lastKey_) {
            std::memcpy(out, lastResult_, kResultBytes);
            return true;
        }
        // Set before the search, so after a miss lastKey_ is already new while lastResult_ is
        // still old. The caller must call Remember before the next Answer, or a repeat of the key
        // would get the wrong result.
        lastKey_ = key;
        for (uint32_t e = 0; e < 5; ++e) {
            if (KeyOf(e) == key) {
                std::memcpy(lastResult_, ResultOf(e), kResultBytes);
                std::memcpy(out, lastResult_, kResultBytes);
                return true;
            }
        }
        return false;
    }
    void Remember(Key key, const uint8_t* out) {
        // New results rotate through entries 2, 3 and 4, while 0 and 1 keep what the block was
        // given. The fourth miss of a row overwrites entry 2 again. The position restarts with
        // each row, but the stored entries remain in the block for later calls.
        uint8_t* entry = block_ + (2 + insertPos_) * kEntryBytes;
        std::memcpy(entry, &key, kKeyBytes);
        std::memcpy(entry + kKeyBytes, out, kResultBytes);
        insertPos_ = (insertPos_ + 1) % 3;
        std::memcpy(lastResult_, out, kResultBytes);
    }

  private:
    Key KeyOf(uint32_t e) const {
        Key key;
        std::memcpy(&key, block_ + e * kEntryBytes, kKeyBytes);
        return key;
    }
    const uint8_t* ResultOf(uint32_t e) const { return block_ + e * kEntryBytes + kKeyBytes; }

    uint8_t* block_;
    Key lastKey_;
    uint8_t lastResult_[kResultBytes];
    uint32_t insertPos_ = 0;
};

template <class In, class Out, int Inputs>
void EvaluatePixel(const LinkPlan& plan, const uint8_t* in, uint8_t* out) {
    int32_t indices[4];
    int32_t fractions[4];
    int32_t vertices[5];
    // Split, select and interpolate pass their results through these arrays. SelectSimplex
    // reorders fractions in place, so the order of the three calls is fixed.
    SplitChannels<Inputs, In::kChannelBytes>(in, indices, fractions, plan.params);
    SelectSimplex<Inputs>(indices, fractions, vertices, plan.gridPoints, plan.vertexOffsets);
    const int32_t outputs = plan.code == kCode3In4Out8 || plan.code == kCode3In4Out16 ||
                                    plan.code == kCode4In4Out8 || plan.code == kCode4In4Out16
                                ? 4
                                : 3;
    // The output channel width also serves as the entry width. That holds because each stage
    // accepts only codes whose entries are as wide as its output channels.
    Interpolate<Inputs, Out::kChannelBytes>(outputs, out, fractions, vertices, plan.params.shift,
                                            plan.lut);
}

template <class In, class Out, int Inputs, class Memo>
void ConvertRow(const LinkPlan& plan, const uint8_t* in, uint8_t* out, int32_t pixelCount) {
    Memo memo(plan.cacheBlock);
    // Input and output may be the same row when their pixels are equally large. The key is loaded,
    // and all channels are split, before the target is written, so converting in place does not
    // disturb the input still needed.
    for (int32_t i = 0; i < pixelCount; ++i) {
        const uint8_t* source = in + int64_t{In::kBytes} * i;
        uint8_t* target = out + int64_t{Out::kBytes} * i;
        const typename In::Key key = LoadKey<In>(source);
        if (memo.Answer(key, target)) {
            continue;
        }
        EvaluatePixel<In, Out, Inputs>(plan, source, target);
        memo.Remember(key, target);
    }
}

// A single link goes from bytes to bytes, so it needs 8-bit entries and may have three or four
// channels on either side.
struct LoneStage {
    using In = WorkingRow;
    using Out = WorkingRow;
    static constexpr uint32_t kAccepted = CodeBit(kCode3In3Out8) | CodeBit(kCode3In4Out8) |
                                          CodeBit(kCode4In3Out8) | CodeBit(kCode4In4Out8);
};
// Opens a longer chain: 8-bit channels in, 16-bit entries out, and three outputs only.
struct FirstStage {
    using In = WorkingRow;
    using Out = IntermediateRow;
    static constexpr uint32_t kAccepted = CodeBit(kCode3In3Out16) | CodeBit(kCode4In3Out16);
};
struct MiddleStage {
    using In = IntermediateRow;
    using Out = IntermediateRow;
    static constexpr uint32_t kAccepted = CodeBit(kCode3In3Out16) | CodeBit(kCode3In4Out16) |
                                          CodeBit(kCode4In3Out16) | CodeBit(kCode4In4Out16);
};
// Closes a longer chain. Its fractions come from 16-bit channels while the table entries are
// bytes, so shift is 12 or 11 here.
struct LastStage {
    using In = IntermediateRow;
    using Out = WorkingRow;
    static constexpr uint32_t kAccepted = CodeBit(kCode3In3Out8) | CodeBit(kCode3In4Out8);
};

template <class Stage, template <class, class> class Memo>
int32_t RunStage(const CustomLink* link, const uint8_t* in, uint8_t* out, int32_t pixelCount) {
    using In = typename Stage::In;
    using Out = typename Stage::Out;
    using M = Memo<In, Out>;
    LinkPlan plan;
    // The link is checked before the pixel count, so an unsuitable link yields -1 even for an
    // empty row.
    if (!PlanLink(link, In::kChannelBytes, Stage::kAccepted, M::kBlockBytes, &plan)) {
        return -1;
    }
    if (pixelCount <= 0) {
        return pixelCount;
    }
    // Turns the run-time channel count into a template argument. PlanLink has let only 3 or 4
    // through, so the second branch means four.
    if (link->inputChannels == 3) {
        ConvertRow<In, Out, 3, M>(plan, in, out, pixelCount);
    } else {
        ConvertRow<In, Out, 4, M>(plan, in, out, pixelCount);
    }
    return pixelCount;
}

// Runs a chain of links over one row, either in place for a single link or through a 16-bit row
// for several. In the latter case only the last stage writes to pixels, and each stage checks its
// link before writing, so after a -1 the pixels still hold their input. Caches of stages that ran
// may have changed by then.
template <template <class, class> class Memo>
int32_t RunChain(CustomLink* links, int32_t linkCount, uint8_t* pixels, int32_t pixelCount) {
    if (pixelCount < 0) {
        return -1;
    }
    // Tested before the pointers, so an empty row succeeds with 0 even when links or pixels is
    // null.
    if (pixelCount == 0) {
        return 0;
    }
    if (links == nullptr || pixels == nullptr) {
        return -1;
    }
    // All tables are checked up front, so a missing one late in the chain is found before the
    // first stage does any work.
    for (int32_t k = 0; k < linkCount; ++k) {
        if (links[k].lut == nullptr) {
            return -1;
        }
    }
    if (linkCount <= 0) {
        return -1;
    }
    if (linkCount == 1) {
        return RunStage<LoneStage, Memo>(&links[0], pixels, pixels, pixelCount);
    }
    std::vector<IntermediatePixel> temporary;
    // The first link's scratch row serves the whole chain. Longer rows use the vector, which must
    // stay alive until the last stage has read from it.
    IntermediatePixel* intermediate = links[0].rowScratch;
    if (pixelCount > veldrina::kScratchPixels) {
        temporary.resize(static_cast<size_t>(pixelCount));
        intermediate = temporary.data();
    }
    uint8_t* row = reinterpret_cast<uint8_t*>(intermediate);
    int32_t result = RunStage<FirstStage, Memo>(&links[0], pixels, row, pixelCount);
    // Middle stages convert the row onto itself. With two links the loop does not run, and a -1
    // ends it at once.
    for (int32_t k = 1; result != -1 && k < linkCount - 1; ++k) {
        result = RunStage<MiddleStage, Memo>(&links[k], row, row, pixelCount);
    }
    if (result != -1) {
        result = RunStage<LastStage, Memo>(&links[linkCount - 1], row, pixels, pixelCount);
    }
    return result;
}

// ---- Black generation ----------------------------------------------------------------------

constexpr uint32_t kReciprocalShift = 16;
// Half of the fixed-point unit, added before the shift to round to nearest.
constexpr uint32_t kHalf = 1u << (kReciprocalShift - 1);

uint16_t Table16(const uint8_t* table, uint32_t index) {
    return LoadU16(table + 2 * index);
}

// 65536 / n rounded to nearest, for example 10923 for n = 6, so that a division becomes a
// multiplication and a shift. The values 0 and 1 give 65535, which also avoids dividing by zero.
uint32_t Reciprocal(uint32_t n) {
    return n < 2 ? 0xFFFFu : (65536u + n / 2) / n;
}

// Each table entry, chosen by the smallest ink, holds two black values: the high byte for a
// neutral colour and the low byte for one whose largest ink is 255. Colours between them are
// interpolated by a / n. With inks from 55 to 155 and bytes 120 and 20, n is 200, a is 100 and d
// is 100, so the result is 20 + 50 = 70. The arithmetic is modulo 256.
uint8_t DeriveBlack(uint8_t c, uint8_t m, uint8_t y, const BlackGenParams* params) {
    const uint32_t mn = std::min({c, m, y});
    const uint32_t mx = std::max({c, m, y});
    const uint16_t entry = Table16(params->blackTable, mn);
    const uint32_t hi = entry >> 8;
    const uint32_t lo = entry & 0xFFu;
    if (mn == 255) {
        return static_cast<uint8_t>(hi);
    }
    const uint32_t n = 255 - mn;
    // With a smallest ink of 254 the largest is 254 or 255, so the result is one of the two bytes
    // and needs no interpolation.
    if (n == 1) {
        return static_cast<uint8_t>(mx == 254 ? hi : lo);
    }
    const uint32_t a = 255 - mx;
    const uint32_t d = (hi - lo) & 0xFFu;
    return static_cast<uint8_t>((lo + ((d * a * Reciprocal(n)) >> kReciprocalShift)) & 0xFFu);
}

// Rescales the three inks by their spread d relative to n, the room above the smallest ink. Inks
// 200, 100 and 55 give d = 145 and n = 200 and become 185, 85 and 40. Equal inks have d = 0 and
// all drop to 0, leaving neutral tones to black.
void RemoveGray(uint8_t& c, uint8_t& m, uint8_t& y) {
    // Both extremes are copied before any channel is overwritten, so converting c does not disturb
    // the results for m and y.
    const uint32_t hi = std::max({c, m, y});
    const uint32_t lo = std::min({c, m, y});
    const uint32_t d = hi - lo;
    const uint32_t n = 255 - lo;
    auto convert = [&](uint32_t v) -> uint32_t {
        if (lo == 255) {
            return 0;
        }
        if (v == hi) {
            if (n == 1) {
                return d != 0 ? 255u : 0u;
            }
            return (d * 255 * Reciprocal(n) + kHalf) >> kReciprocalShift;
        }
        if (v == lo) {
            if (n == 1) {
                return d != 0 ? lo : 0u;
            }
            return (d * lo * Reciprocal(n) + kHalf) >> kReciprocalShift;
        }
        uint32_t midStretched;
        if (d >= 2) {
            // A middle ink is first stretched to the range from lo to 255, here 100 to 117, and
            // then scaled by d / n like the others, to 85.
            midStretched = ((((v - lo) * n) * Reciprocal(d) + kHalf) >> kReciprocalShift) + lo;
        } else {
            midStretched = v != lo ? 255u : lo;
        }
        if (n == 1) {
            return midStretched;
        }
        return (midStretched * d * Reciprocal(n) + kHalf) >> kReciprocalShift;
    };
    c = static_cast<uint8_t>(convert(c));
    m = static_cast<uint8_t>(convert(m));
    y = static_cast<uint8_t>(convert(y));
}

void CapInk(uint8_t& c, uint8_t& m, uint8_t& y, uint8_t k, const BlackGenParams* params) {
    // The table gives a limit for all four inks, so black is taken off first. An entry smaller
    // than k wraps to a large limit, and nothing is reduced.
    const uint32_t limit = (Table16(params->inkLimitTable, k) - uint32_t{k}) & 0xFFFFu;
    const uint32_t sum = uint32_t{c} + m + y;
    if (sum <= limit) {
        return;
    }
    const uint32_t excess = sum - limit;
    // Takes 5/16 of the excess off each ink, a little under a third. With limit 300 and inks 250,
    // 200, 100 the excess is 250 and r is 15 + 62 = 77, giving 173, 123 and 23. The sum falls to
    // 319, so the limit guides the reduction and is not a hard bound.
    const uint32_t r = (excess >> 4) + (excess >> 2);
    auto lower = [r](uint8_t& v) { v = v < r ? 0 : static_cast<uint8_t>(v - r); };
    lower(c);
    lower(m);
    lower(y);
}

void ConvertBlackPixel(uint8_t* p, const BlackGenParams* params) {
    // References into the pixel, so each step below sees what the step before it wrote.
    uint8_t& c = p[0];
    uint8_t& m = p[1];
    uint8_t& y = p[2];
    uint8_t& k = p[3];
    const uint32_t flags = params->blackFlags;
    bool solid = false;
    // Rule A takes precedence: when its flag is set, rule B is not consulted even if A does not
    // match.
    if ((flags & veldrina::kSolidBlackRuleA) != 0) {
        solid = c == 255 && m == 255 && y == 255 && k == 0;
    } else if ((flags & veldrina::kSolidBlackRuleB) != 0) {
        solid = (c == 255 && m == 255 && y == 255) || k == 255;
    }
    if (solid) {
        c = 0;
        m = 0;
        y = 0;
        k = 255;
    } else {
        // The order matters: black is derived from the inks before gray is removed from them, and
        // the ink cap needs the final black value.
        if ((flags & veldrina::kBlackGeneration) != 0) {
            k = DeriveBlack(c, m, y, params);
        }
        if ((flags & veldrina::kBlackUnderColorRemoval) != 0) {
            RemoveGray(c, m, y);
        }
        CapInk(c, m, y, k, params);
    }
    // The curves also apply to solid black, so the printed values are the curve entries for 0 and
    // 255, not necessarily 0 and 255.
    c = params->cyanCurve[c];
    m = params->magentaCurve[m];
    y = params->yellowCurve[y];
    k = params->blackCurve[k];
}

// ---- The row pipeline ----------------------------------------------------------------------

bool IsBlackOrWhite(const uint8_t* p) {
    return (p[0] == 0 && p[1] == 0 && p[2] == 0) || (p[0] == 255 && p[1] == 255 && p[2] == 255);
}

void ApplyTable(uint8_t* p, const uint8_t* table) {
    p[0] = table[p[0]];
    p[1] = table[p[1]];
    p[2] = table[p[2]];
}

void ApplyToneTables(const ColorTransform* transform, uint8_t* pixels, int32_t pixelCount) {
    const uint8_t* first = nullptr;
    const uint8_t* second = nullptr;
    // With both tables enabled, B is applied before A. Swapping them changes the result unless the
    // tables happen to commute.
    if (transform->toneEnableA != 0 && transform->toneEnableB != 0) {
        first = transform->toneTableB;
        second = transform->toneTableA;
    } else if (transform->toneEnableA != 0) {
        first = transform->toneTableA;
    } else if (transform->toneEnableB != 0) {
        first = transform->toneTableB;
    } else {
        return;
    }
    for (int32_t i = 0; i < pixelCount; ++i) {
        uint8_t* p = pixels + 4 * static_cast<int64_t>(i);
        if (IsBlackOrWhite(p)) {
            continue;
        }
        ApplyTable(p, first);
        // Checked again because the first table can turn a colour into pure black or white, which
        // the second must then leave alone.
        if (second != nullptr && !IsBlackOrWhite(p)) {
            ApplyTable(p, second);
        }
    }
}

void RowToGray(uint8_t* pixels, int32_t pixelCount) {
    for (int32_t i = 0; i < pixelCount; ++i) {
        uint8_t* p = pixels + 4 * static_cast<int64_t>(i);
        // The weights add up to 256, so white gives exactly 255 and K = 0. With only p[0] at 255,
        // y is 19635 >> 8 = 76 and K is 179.
        const uint32_t y = (77u * p[0] + 151u * p[1] + 28u * p[2]) >> 8;
        p[0] = 0;
        p[1] = 0;
        p[2] = 0;
        p[3] = static_cast<uint8_t>(255u - y);
    }
}

constexpr uint32_t kStageTone = 1;
constexpr uint32_t kStageChain = 2;
constexpr uint32_t kStageInvert = 4;
constexpr uint32_t kStageBlack = 8;

// Works out which stages lead from srcSpace to dstSpace when the chain runs from first to last, or
// 0 when there is no way. A chain that ends in the wanted space needs no inversion, and RGB and
// CMY are turned into each other by one. CMYK from a three-channel chain is possible only in black
// mode 3, where black is made from the other inks.
uint32_t StageMask(uint32_t srcSpace, uint32_t dstSpace, uint32_t first, uint32_t last,
                   uint32_t blackMode) {
    using veldrina::kSpaceCmy;
    using veldrina::kSpaceCmyk;
    using veldrina::kSpaceRgb;
    if (srcSpace != first) {
        return 0;
    }
    if (dstSpace == last) {
        return dstSpace == kSpaceCmyk ? kStageTone | kStageChain | kStageBlack
                                      : kStageTone | kStageChain;
    }
    if ((dstSpace == kSpaceRgb && last == kSpaceCmy) ||
        (dstSpace == kSpaceCmy && last == kSpaceRgb)) {
        return kStageTone | kStageChain | kStageInvert;
    }
    if (dstSpace == kSpaceCmyk && blackMode == 3) {
        if (last == kSpaceRgb) {
            return kStageTone | kStageChain | kStageInvert | kStageBlack;
        }
        if (last == kSpaceCmy) {
            return kStageTone | kStageChain | kStageBlack;
        }
    }
    return 0;
}

}  // namespace

int32_t TranslateLinkChain(CustomLink* links, int32_t linkCount, uint8_t* pixels,
                           int32_t pixelCount) {
    return RunChain<PreviousPixel>(links, linkCount, pixels, pixelCount);
}

int32_t TranslateLinkChainDlut(CustomLink* links, int32_t linkCount, uint8_t* pixels,
                               int32_t pixelCount) {
    return RunChain<ResultCache>(links, linkCount, pixels, pixelCount);
}

// Works in place, so the input pixel is saved before conversion. A run of equal pixels is
// converted once and then copied.
void GenerateBlack(uint8_t* pixels, int32_t pixelCount, const BlackGenParams* params) {
    uint8_t lastIn[4] = {};
    uint8_t lastOut[4] = {};
    for (int32_t i = 0; i < pixelCount; ++i) {
        uint8_t* p = pixels + 4 * static_cast<int64_t>(i);
        // The first pixel must not be compared, as lastIn is still zero and would match a zero
        // pixel with a result nobody computed.
        if (i > 0 && std::memcmp(p, lastIn, 4) == 0) {
            std::memcpy(p, lastOut, 4);
            continue;
        }
        std::memcpy(lastIn, p, 4);
        ConvertBlackPixel(p, params);
        std::memcpy(lastOut, p, 4);
    }
}

int32_t TranslateRow(ColorTransform* transform, uint32_t srcSpace, uint8_t* pixels,
                     int32_t pixelCount, uint32_t dstSpace, uint32_t options) {
    using veldrina::kSpaceRgb;
    // The gray option comes before any check of colour spaces or links, so it works with an empty
    // transform. Bit 0x01 skips the tone tables.
    if ((options & 0x10u) != 0) {
        if ((options & 0x01u) == 0) {
            ApplyToneTables(transform, pixels, pixelCount);
        }
        RowToGray(pixels, pixelCount);
        return 1;
    }
    // With nonzero options the chain is not run and counts as RGB to RGB, so only inversion and
    // black generation can remain. RGB to CMY then just inverts, and RGB to RGB leaves an empty
    // mask and returns 0.
    uint32_t first = kSpaceRgb;
    uint32_t last = kSpaceRgb;
    if (options == 0) {
        if (transform->linkCount == 0) {
            return 0;
        }
        first = transform->links[0].inputSpace;
        last = transform->links[transform->linkCount - 1].outputSpace;
    }
    uint32_t mask = StageMask(srcSpace, dstSpace, first, last, transform->blackMode);
    if (srcSpace != kSpaceRgb) {
        mask &= ~kStageTone;
    }
    if (options != 0) {
        mask &= ~(kStageTone | kStageChain);
    }
    if (mask == 0) {
        return 0;
    }
    if ((mask & kStageTone) != 0) {
        ApplyToneTables(transform, pixels, pixelCount);
    }
    // A disabled chain is skipped without failing, and the later stages work on the unconverted
    // pixels.
    if ((mask & kStageChain) != 0 && transform->chainEnabled == 1) {
        const auto driver =
            transform->engineFlag != 0 ? TranslateLinkChainDlut : TranslateLinkChain;
        // By now the tone tables may already have changed the row, so after a 0 from here the
        // caller cannot count on the original pixels.
        if (driver(transform->links, static_cast<int32_t>(transform->linkCount), pixels,
                   pixelCount) == -1) {
            return 0;
        }
    }
    if ((mask & kStageInvert) != 0) {
        const int64_t bytes = 4 * static_cast<int64_t>(pixelCount);
        // Inverts the fourth byte as well, so a 0 left there by a three-output link becomes 255.
        for (int64_t i = 0; i < bytes; ++i) {
            pixels[i] = static_cast<uint8_t>(255 - pixels[i]);
        }
    }
    if ((mask & kStageBlack) != 0 && transform->blackMode != 0) {
        // In mode 3 the fourth byte carries no black yet and may be 255 after the inversion. It is
        // cleared so that the solid black rules, which look at k, do not act on it.
        if (transform->blackMode == 3) {
            for (int32_t i = 0; i < pixelCount; ++i) {
                pixels[4 * static_cast<int64_t>(i) + 3] = 0;
            }
        }
        GenerateBlack(pixels, pixelCount, &transform->blackGen);
    }
    return 1;
}

}  // namespace vref
