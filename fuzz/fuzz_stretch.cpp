// The stretched conversions, in colour and in black only: bitmap headers of every depth and
// compression with their colour tables or masks, source, destination and clip rectangles (either
// orientation, some raw), surfaces stored either way up and flags, all drawn from the input.
// The header block, the bits, each surface plane and each matrix are heap blocks of exactly the
// size their fields describe.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "drawn_transform.h"
#include "harness.h"
#include "matrix_set.h"
#include "transform_image.h"
#include "veldrina/veldrina.h"

namespace {

using vfuzz::Block;
using vfuzz::Input;

constexpr uint32_t kRgbFirst = 0x10000;  // 24-bit pixels stored red first

struct Source {
    std::unique_ptr<Block> info;  // header, then the colour table or the masks
    std::unique_ptr<Block> bits;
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
    if (in.OneIn(64)) {
        header.biWidth = 4799 + static_cast<int32_t>(in.Below(4));
    }
    if (in.OneIn(64)) {
        header.biWidth = -static_cast<int32_t>(in.Below(2));
    }
    header.biHeight = in.Range(1, 24) * (in.Below(2) == 0 ? 1 : -1);
    if (in.OneIn(64)) {
        header.biHeight = 0;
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

    int64_t bytes = 0;
    if (Readable(header.biBitCount) && header.biWidth > 0) {
        const int64_t stride = ((int64_t{header.biWidth} * header.biBitCount + 31) / 32) * 4;
        bytes = stride * (header.biHeight < 0 ? -int64_t{header.biHeight} : header.biHeight);
    }
    s.bits = std::make_unique<Block>(size_t(bytes));
    in.Expand(s.bits->data(), s.bits->size());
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
};

void DrawSurface(Input& in, Surface& s, bool gray) {
    s.surface.width = 1 + static_cast<int32_t>(in.Below(64));
    const int32_t rows = 1 + static_cast<int32_t>(in.Below(24));
    s.surface.height = in.Below(2) == 0 ? rows : -rows;
    const int64_t rowBytes = (int64_t{s.surface.width} + 7) / 8;
    const int64_t stride = rowBytes + in.Range(0, 3);
    s.surface.stride = static_cast<int32_t>(stride);
    s.surface.reserved0 = in.U32();
    s.surface.reserved1 = in.U32();
    const size_t bytes = size_t((rows - 1) * stride + rowBytes);
    for (int p = 0; p < 4; ++p) {
        if (gray && p < 3 && in.Below(2) == 0) {
            continue;  // the gray conversion neither checks nor touches C, M and Y
        }
        s.planes[p] = std::make_unique<Block>(bytes);
        in.Expand(s.planes[p]->data(), bytes);
        s.surface.planes[p] = s.planes[p]->data();
    }
}

void CallStretch(ColorTransform* t, Input& in) {
    const bool gray = in.Below(2) == 0;
    BITMAPINFOHEADER header;
    Source source = DrawSource(in, header);
    Surface surface;
    DrawSurface(in, surface, gray);

    const int32_t bw = header.biWidth > 0 ? header.biWidth : 1;
    const int32_t bh =
        header.biHeight < 0 ? -header.biHeight : (header.biHeight > 0 ? header.biHeight : 1);
    RECTL src{};
    DrawSpan(in, 0, bw, src.left, src.right, true);
    DrawSpan(in, 0, bh, src.top, src.bottom, true);
    MaybeRaw(in, src);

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
    vfuzz::MaybeFailAnAllocation(in);
    (gray ? TranslateStretchRGBBitmapToGrayBinary : TranslateStretchRGBBitmapToBinary)(
        t, source.bits->data(), reinterpret_cast<const BITMAPINFOHEADER*>(source.info->data()),
        &src, &dst, &surface.surface, &clip, &matrices.set, flags);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    return vfuzz::RunOnDrawnTransform(
        in, "the stretched conversions",
        [](ColorTransform* t, Input& input) { CallStretch(t, input); });
}
