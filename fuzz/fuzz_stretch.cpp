// The stretched conversions, in colour and in black only: bitmap headers of every depth and
// compression with their colour tables or masks (now and then sources wider than the scratch
// rows, tall sources onto short destinations, biHeight = INT32_MIN), source, destination and clip
// rectangles (either orientation, some raw), surfaces stored either way up with strides of either
// sign, and flags, all drawn from the input. The header block, the bits, each surface plane and
// each matrix are heap blocks of exactly the size their fields describe; the source, its header
// and the matrices must come back unchanged, and the planes unchanged outside the clip. Every
// call without a failed allocation is run again with the reference row renderer on copies of
// the planes as they were before the call: every byte and the result must agree.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "../tests/stretch/reference_render.h"

#include "cache_state.h"
#include "drawn_transform.h"
#include "harness.h"
#include "matrix_set.h"
#include "stretch/stretch_conversion.h"
#include "stretch/stretch_setup.h"
#include "transform_image.h"
#include "veldrina/veldrina.h"

namespace {

using vfuzz::Block;
using vfuzz::Input;

constexpr uint32_t kRgbFirst = 0x10000;  // 24-bit pixels stored red first

struct Source {
    std::unique_ptr<Block> info;  // header, then the colour table or the masks
    std::unique_ptr<Block> bits;
    int32_t rows = 1;  // the rows the source rectangle may take, all of them stored in bits
};

uint32_t TableBytes(uint16_t bitCount, uint32_t compression) {
    switch (bitCount) {
        case 1:
            return 2 * 4;
        case 4:
            return 16 * 4;
        case 8:
            return 256 * 4;
        case 16:
        case 32:
            return compression == BI_BITFIELDS ? 12 : 0;
        default:
            return 0;
    }
}

bool Readable(uint16_t bitCount) {
    return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 ||
           bitCount == 32;
}

void DrawMasks(Input& in, uint8_t* masks) {
    static constexpr uint32_t kMasks[][3] = {{0x7C00, 0x03E0, 0x001F},
                                             {0xF800, 0x07E0, 0x001F},
                                             {0xFF0000, 0xFF00, 0xFF},
                                             {0x3FF00000, 0x000FFC00, 0x000003FF},
                                             {0, 0, 0}};
    uint32_t m[3];
    if (in.OneIn(4)) {
        for (uint32_t& v : m) {
            v = in.U32();
        }
    } else {
        std::memcpy(m, kMasks[in.Below(5)], sizeof m);
    }
    std::memcpy(masks, m, sizeof m);
}

Source DrawSource(Input& in, BITMAPINFOHEADER& header) {
    static constexpr uint16_t kCounts[] = {1, 4, 8, 16, 24, 32};
    static constexpr uint32_t kCompressions[] = {BI_RGB, BI_BITFIELDS, kRgbFirst, BI_RGB};
    header = {};
    header.biSize = 40;
    header.biWidth = 1 + static_cast<int32_t>(in.Below(48));
    int32_t rows = in.Range(1, 24);
    switch (in.Below(64)) {
        case 0:  // around the scratch limit
            header.biWidth = 4799 + static_cast<int32_t>(in.Below(4));
            break;
        case 1:  // twice the scratch limit and more
            header.biWidth = 9599 + static_cast<int32_t>(in.Below(in.OneIn(4) ? 4096 : 4));
            break;
        case 2:  // tall and narrow: most rows are never read
            header.biWidth = 1 + static_cast<int32_t>(in.Below(8));
            rows = 1000 + static_cast<int32_t>(in.Below(20000));
            break;
        case 3:
            header.biWidth = -static_cast<int32_t>(in.Below(2));
            break;
        default:
            break;
    }
    header.biHeight = rows * (in.Below(2) == 0 ? 1 : -1);
    if (in.OneIn(64)) {
        header.biHeight = 0;
    }
    if (in.OneIn(64)) {
        header.biHeight = INT32_MIN;  // top-down; the source rectangle takes the first rows
    }
    header.biPlanes = 1;
    header.biBitCount = in.OneIn(16) ? static_cast<uint16_t>(in.Below(40)) : kCounts[in.Below(6)];
    header.biCompression = in.OneIn(16) ? in.U32() : kCompressions[in.Below(4)];
    header.biClrUsed = in.U32();

    Source s;
    const uint32_t table = TableBytes(header.biBitCount, header.biCompression);
    s.info = std::make_unique<Block>(sizeof header + table);
    if (table == 12) {
        DrawMasks(in, s.info->data() + sizeof header);
    } else {
        if (table <= 64) {
            in.Fill(s.info->data() + sizeof header, table);
        } else {
            in.Expand(s.info->data() + sizeof header, table);
        }
    }
    std::memcpy(s.info->data(), &header, sizeof header);

    s.rows = header.biHeight == 0 ? 1 : rows;
    int64_t bytes = 0;
    if (Readable(header.biBitCount) && header.biWidth > 0) {
        const int64_t stride = ((int64_t{header.biWidth} * header.biBitCount + 31) / 32) * 4;
        bytes = stride * (header.biHeight == 0 ? 0 : rows);
    }
    s.bits = std::make_unique<Block>(size_t(bytes));
    in.Expand(s.bits->data(), s.bits->size());
    s.info->Freeze();
    s.bits->Freeze();
    return s;
}

int32_t Extreme(Input& in) {
    static constexpr int32_t kValues[] = {INT32_MIN, INT32_MIN + 1, -1,       0,
                                          1,         INT32_MAX - 1, INT32_MAX};
    return kValues[in.Below(7)];
}

// A span [a, b) inside [lo, hi], non-empty, given either way round one time in four.
void DrawSpan(Input& in, int32_t lo, int32_t hi, int32_t& a, int32_t& b, bool mayFlip) {
    a = in.Range(lo, hi - 1);
    b = in.Range(a + 1, hi);
    if (mayFlip && in.OneIn(4)) {
        std::swap(a, b);
    }
}

void MaybeRaw(Input& in, RECTL& r) {
    if (in.OneIn(32)) {
        int32_t* fields[] = {&r.left, &r.top, &r.right, &r.bottom};
        *fields[in.Below(4)] = in.OneIn(2) ? Extreme(in) : static_cast<int32_t>(in.U32());
    }
}

struct Surface {
    PlaneSurface surface{};
    std::unique_ptr<Block> planes[4];
    int32_t rows = 0;
    int64_t rowBytes = 0;
    int64_t step = 0;       // bytes from one stored row to the next
    int64_t pointerAt = 0;  // where the plane pointers lie in their blocks
};

void DrawSurface(Input& in, Surface& s, bool gray) {
    s.surface.width = 1 + static_cast<int32_t>(in.Below(64));
    s.rows = 1 + static_cast<int32_t>(in.Below(24));
    s.surface.height = in.Below(2) == 0 ? s.rows : -s.rows;
    s.rowBytes = (int64_t{s.surface.width} + 7) / 8;
    s.step = s.rowBytes + in.Range(0, 3);
    // Now and then a negative stride: the pointers are at the last row in memory.
    const bool upward = in.OneIn(8);
    s.surface.stride = static_cast<int32_t>(upward ? -s.step : s.step);
    s.pointerAt = upward ? (s.rows - 1) * s.step : 0;
    s.surface.reserved0 = in.U32();
    s.surface.reserved1 = in.U32();
    const size_t bytes = size_t((s.rows - 1) * s.step + s.rowBytes);
    for (int p = 0; p < 4; ++p) {
        if (gray && p < 3 && in.Below(2) == 0) {
            continue;  // the gray conversion neither checks nor touches C, M and Y
        }
        s.planes[p] = std::make_unique<Block>(bytes);
        in.Expand(s.planes[p]->data(), bytes);
        s.surface.planes[p] = s.planes[p]->data() + s.pointerAt;
    }
}

// The bits a call may change in each plane's block: those of the pixels inside the clip, in the
// planes it writes.
std::vector<uint8_t> WritableBits(const Surface& s, const RECTL& clip, int plane, bool gray) {
    std::vector<uint8_t> mask(s.planes[plane]->size(), 0);
    if (gray && plane < 3) {
        return mask;
    }
    const int32_t left = std::max(clip.left, 0), right = std::min(clip.right, s.surface.width);
    const int32_t top = std::max(clip.top, 0), bottom = std::min(clip.bottom, s.rows);
    for (int32_t y = top; y < bottom; ++y) {
        const int64_t stored = s.surface.height > 0 ? y : s.rows - 1 - y;
        const int64_t row = s.pointerAt + stored * s.surface.stride;
        for (int32_t x = left; x < right; ++x) {
            mask[size_t(row + x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
    }
    return mask;
}

void CallStretch(ColorTransform* t, Input& in) {
    const bool gray = in.Below(2) == 0;
    BITMAPINFOHEADER header;
    Source source = DrawSource(in, header);
    Surface surface;
    DrawSurface(in, surface, gray);

    const int32_t bw = header.biWidth > 0 ? header.biWidth : 1;
    RECTL src{};
    DrawSpan(in, 0, bw, src.left, src.right, true);
    DrawSpan(in, 0, source.rows, src.top, src.bottom, true);
    if (in.OneIn(2) && (bw > 4800 || source.rows > 24)) {
        src = RECTL{0, 0, bw, source.rows};  // the whole of a wide or tall source
    }
    if (header.biHeight != INT32_MIN) {
        MaybeRaw(in, src);  // else it may take rows of the 2^31 that are not laid out
    }

    // The destination may reach past the surface; the clip lies inside both.
    const int32_t sw = surface.surface.width;
    const int32_t sh =
        surface.surface.height < 0 ? -surface.surface.height : surface.surface.height;
    RECTL clip{};
    DrawSpan(in, 0, sw, clip.left, clip.right, false);
    DrawSpan(in, 0, sh, clip.top, clip.bottom, false);
    RECTL dst{clip.left - in.Range(0, 8), clip.top - in.Range(0, 8), clip.right + in.Range(0, 8),
              clip.bottom + in.Range(0, 8)};
    if (in.OneIn(16)) {
        dst.left = in.OneIn(2) ? INT32_MIN : clip.left - in.Range(0, 1 << 20);
        dst.right = in.OneIn(2) ? INT32_MAX : clip.right + in.Range(0, 1 << 20);
    }
    if (in.OneIn(4)) {
        std::swap(dst.top, dst.bottom);  // mirrored vertically
    }
    MaybeRaw(in, dst);
    MaybeRaw(in, clip);

    vfuzz::DrawnMatrixSet matrices;
    vfuzz::DrawMatrixSet(in, matrices);
    const uint32_t flags = in.OneIn(8) ? in.U32() : in.Below(32);
    std::vector<uint8_t> before[4];
    for (int p = 0; p < 4; ++p) {
        if (surface.planes[p] != nullptr) {
            before[p].assign(surface.planes[p]->data(),
                             surface.planes[p]->data() + surface.planes[p]->size());
        }
    }
    // As vfuzz::MaybeFailAnAllocation, remembering whether an allocation was made to fail.
    const int failAt = in.OneIn(8) ? static_cast<int>(1 + in.Below(3)) : 0;
    vtest::FailAllocation(failAt);
    const auto* info = reinterpret_cast<const BITMAPINFOHEADER*>(source.info->data());
    const vfuzz::CacheState caches(t);
    const uint32_t got = (gray ? TranslateStretchRGBBitmapToGrayBinary
                               : TranslateStretchRGBBitmapToBinary)(
        t, source.bits->data(), info, &src, &dst, &surface.surface, &clip, &matrices.set, flags);
    vtest::FailAllocation(0);
    if (failAt == 0) {
        std::vector<uint8_t> want[4];
        PlaneSurface reference = surface.surface;
        for (int p = 0; p < 4; ++p) {
            if (surface.planes[p] != nullptr) {
                want[p] = before[p];
                reference.planes[p] = want[p].data() + surface.pointerAt;
            }
        }
        caches.Restore();
        const veldrina::StretchArguments args{t,
                                              source.bits->data(),
                                              info,
                                              &src,
                                              &dst,
                                              &reference,
                                              &clip,
                                              &matrices.set,
                                              gray ? veldrina::GrayStretchFlags(flags) : flags};
        const uint32_t expected = veldrina::StretchBitmapToPlanes(
            args, gray ? veldrina::kBlackPlane : veldrina::kFirstColorPlane,
            vref::SelectRowRenderer);
        bool same = got == expected;
        for (int p = 0; p < 4; ++p) {
            if (surface.planes[p] != nullptr &&
                std::memcmp(surface.planes[p]->data(), want[p].data(), want[p].size()) != 0) {
                same = false;
            }
        }
        if (!same) {
            std::fprintf(stderr, "the stretched conversion differs from the reference renderer\n");
            std::abort();
        }
    }

    // Nothing outside the clip changes: not the bits beside the run, not the rows above or
    // below it, not the bytes between rows, not the planes the call does not write.
    for (int p = 0; p < 4; ++p) {
        if (surface.planes[p] == nullptr) {
            continue;
        }
        const std::vector<uint8_t> mask = WritableBits(surface, clip, p, gray);
        const uint8_t* after = surface.planes[p]->data();
        for (size_t i = 0; i < mask.size(); ++i) {
            if (((before[p][i] ^ after[i]) & ~mask[i]) != 0) {
                std::fprintf(stderr, "plane %d byte %zu changed outside the clip\n", p, i);
                std::abort();
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    return vfuzz::RunOnDrawnTransform(
        in, "the stretched conversions",
        [](ColorTransform* t, Input& input) { CallStretch(t, input); });
}
