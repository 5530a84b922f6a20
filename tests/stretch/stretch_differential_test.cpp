// The stretched conversions against the reference row renderer (reference_render.cpp): random
// bitmaps of every depth and compression (palettes, masks, both row orders, sources up to and
// past the 4800-pixel scratch rows), source rectangles given either way round, destinations
// stretched, shrunk and mirrored, clips anywhere inside them (runs that start and end inside a
// byte, runs inside one byte), surfaces stored either way up, matrix sets with every polarity
// word, and flags; every plane byte and the result word compared, in colour and in gray.
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "../screen/differential_inputs.h"
#include "dib_fixture.h"
#include "reference_render.h"
#include "stretch/stretch_conversion.h"
#include "stretch/stretch_setup.h"

namespace veldrina {
namespace {

struct Format {
    uint16_t bitCount;
    uint32_t compression;
};

constexpr Format kFormats[] = {{1, 0},  {4, 0},        {8, 0},  {16, 0}, {16, 3},
                               {24, 0}, {24, 0x10000}, {32, 0}, {32, 3}};

struct Bitmap {
    stretch_test::DibHeader header;
    std::vector<uint8_t> bits;
    int32_t rows;

    Bitmap(std::mt19937& rng, const Format& f, int32_t width, int32_t rows)
        : header(width, rng() % 2 == 0 ? rows : -rows, f.bitCount, f.compression), rows(rows) {
        const int64_t stride = (int64_t{width} * f.bitCount + 31) / 32 * 4;
        bits = vdiff::RandomBytes(rng, static_cast<size_t>(stride * rows));
        if (f.compression == 3) {
            const uint32_t masks[][3] = {
                {0x7C00, 0x03E0, 0x001F},
                {0xF800, 0x07E0, 0x001F},
                {0xFF0000, 0xFF00, 0xFF},
                {static_cast<uint32_t>(rng()), static_cast<uint32_t>(rng()),
                 static_cast<uint32_t>(rng())}};
            const auto& m = masks[rng() % 4];
            header.SetMasks(m[0], m[1], m[2]);
        } else {
            // Entries of every kind; entry 255 (and 15, 1) white as often as not, so that runs of
            // 0xFF bytes print as paper.
            for (int v = 0; v < 256; ++v) {
                const bool white = (v == 255 || v == 15 || v == 1) && rng() % 2 == 0;
                const auto byte = [&] {
                    return white ? uint8_t{255} : static_cast<uint8_t>(rng());
                };
                header.SetEntry(v, byte(), byte(), byte(), white ? 0 : byte());
            }
        }
    }
};

struct Surface {
    std::vector<uint8_t> planes[4];
    PlaneSurface surface{};
    int32_t rows;

    Surface(std::mt19937& rng, int32_t width, int32_t rows) : rows(rows) {
        const int32_t rowBytes = (width + 7) / 8;
        const int32_t step = rowBytes + static_cast<int32_t>(rng() % 3);
        const bool upward = rng() % 6 == 0;  // a negative stride, the pointers at the last row
        surface =
            PlaneSurface{width, rng() % 2 == 0 ? rows : -rows, upward ? -step : step, 0, 0, {}};
        for (int p = 0; p < 4; ++p) {
            planes[p].resize(static_cast<size_t>(step) * static_cast<size_t>(rows));
            for (uint8_t& b : planes[p]) {
                b = static_cast<uint8_t>(rng());
            }
            surface.planes[p] =
                planes[p].data() + (upward ? static_cast<size_t>(step) * (rows - 1) : 0);
        }
    }
    // The same planes at another surface's addresses.
    void CopyFrom(const Surface& other) {
        for (int p = 0; p < 4; ++p) {
            planes[p] = other.planes[p];
            surface.planes[p] =
                planes[p].data() + (other.surface.planes[p] - other.planes[p].data());
        }
    }
};

int32_t Range(std::mt19937& rng, int32_t lo, int32_t hi) {  // lo .. hi inclusive
    return lo + static_cast<int32_t>(rng() % static_cast<uint32_t>(hi - lo + 1));
}

TEST(StretchDifferential, EveryPlaneByteAndResultMatchTheReferenceRenderer) {
    std::mt19937 rng(777);
    const vtest::TransformPtr transform = vdiff::InkTransform();
    ASSERT_TRUE(transform);
    int inkedCalls = 0;
    int partialRuns = 0;
    for (int n = 0; n < 1500; ++n) {
        const Format& format = kFormats[rng() % std::size(kFormats)];
        const uint32_t size = rng() % 16;
        const int32_t bitmapWidth = size == 0 ? 4795 + Range(rng, 0, 10) : Range(rng, 1, 48);
        const int32_t bitmapRows = size == 0 ? Range(rng, 1, 3) : Range(rng, 1, 12);
        Bitmap bitmap(rng, format, bitmapWidth, bitmapRows);

        const int32_t surfaceWidth =
            size == 0 || rng() % 8 == 0 ? Range(rng, 4790, 4810) : Range(rng, 1, 80);
        Surface surface(rng, surfaceWidth, Range(rng, 1, 12));
        const vdiff::RandomMatrices m(rng);

        RECTL src{};
        src.left = Range(rng, 0, bitmapWidth - 1);
        src.right = Range(rng, src.left + 1, bitmapWidth);
        src.top = Range(rng, 0, bitmapRows - 1);
        src.bottom = Range(rng, src.top + 1, bitmapRows);
        if (rng() % 3 == 0) {
            std::swap(src.left, src.right);  // mirrored left to right
        }
        if (rng() % 4 == 0) {
            std::swap(src.top, src.bottom);  // mirrored top to bottom
        }
        RECTL clip{};
        clip.left = Range(rng, 0, surfaceWidth - 1);
        clip.right = Range(rng, clip.left + 1, surfaceWidth);
        if (rng() % 4 == 0) {  // a run around a multiple of a matrix width
            const auto w = static_cast<int32_t>(m.set.planes[rng() % 4].width);
            const int32_t run = w * Range(rng, 1, 3) + Range(rng, -1, 1);
            clip.right = std::clamp(clip.left + run, clip.left + 1, surfaceWidth);
        }
        clip.top = Range(rng, 0, surface.rows - 1);
        clip.bottom = Range(rng, clip.top + 1, surface.rows);
        RECTL dst{clip.left - Range(rng, 0, 20), clip.top - Range(rng, 0, 4),
                  clip.right + Range(rng, 0, 20), clip.bottom + Range(rng, 0, 4)};
        if (rng() % 4 == 0) {
            std::swap(dst.top, dst.bottom);  // the top of the source at the bottom
        }
        const uint32_t flags = rng() % 8 == 0 ? static_cast<uint32_t>(rng())
                                              : rng() % 32 & (0x01 | 0x02 | 0x04 | 0x10);
        const bool gray = rng() % 3 == 0;

        Surface reference = surface;
        reference.CopyFrom(surface);
        SCOPED_TRACE(testing::Message()
                     << "call " << n << ": " << format.bitCount << "-bit " << bitmapWidth << " x "
                     << bitmapRows << ", src " << src.left << "," << src.top << " " << src.right
                     << "," << src.bottom << ", dst " << dst.left << "," << dst.top << " "
                     << dst.right << "," << dst.bottom << ", clip " << clip.left << "," << clip.top
                     << " " << clip.right << "," << clip.bottom << ", flags " << flags << ", "
                     << (gray ? "gray" : "colour"));
        const uint32_t workingFlags = gray ? GrayStretchFlags(flags) : flags;
        const StretchArguments args{transform.get(),
                                    bitmap.bits.data(),
                                    bitmap.header.get(),
                                    &src,
                                    &dst,
                                    &reference.surface,
                                    &clip,
                                    &m.set,
                                    workingFlags};
        const uint32_t want = StretchBitmapToPlanes(args, gray ? kBlackPlane : kFirstColorPlane,
                                                    vref::SelectRowRenderer);
        const uint32_t got =
            (gray ? TranslateStretchRGBBitmapToGrayBinary : TranslateStretchRGBBitmapToBinary)(
                transform.get(), bitmap.bits.data(), bitmap.header.get(), &src, &dst,
                &surface.surface, &clip, &m.set, flags);
        ASSERT_EQ(got, want);
        for (int p = 0; p < 4; ++p) {
            ASSERT_EQ(surface.planes[p], reference.planes[p]) << "plane " << p;
        }
        inkedCalls += got > 1 ? 1 : 0;
        partialRuns += clip.left % 8 != 0 && clip.right % 8 != 0 ? 1 : 0;
    }
    // The draws reach calls with dots and runs with both edges inside a byte.
    EXPECT_GT(inkedCalls, 500);
    EXPECT_GT(partialRuns, 500);
}

}  // namespace
}  // namespace veldrina
