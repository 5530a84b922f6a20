/*
 * Checks the gray stretch, which writes plane 3 alone, against the colour stretch and against
 * bytes worked out by hand. The comparison feeds both calls the same source, rectangles and
 * matrices and expects equal K planes, with planes 0 to 2 left as they were. The remaining tests
 * pin the dot rule at its limits, the arguments that make the call return 0, and the source width
 * from which it allocates. Each loop pass builds its own transform and surface, so a case starts
 * from planes no earlier case has written.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "stretch_fixture.h"
#include "test_platform.h"

namespace {

using namespace stretch_test;

// A 24-bit source of varied colours, blue first, rows bottom-up.
struct RgbBitmap {
    RgbBitmap(int32_t width, int32_t height) : header(width, height, 24) {
        // Rows are padded to a multiple of 4 bytes: 9 pixels take 27 bytes and a stride of 28.
        const int32_t stride = (width * 3 + 3) / 4 * 4;
        bits.assign(static_cast<size_t>(stride * height), 0);
        for (size_t i = 0; i < bits.size(); ++i) {
            bits[i] = static_cast<uint8_t>((i * 73 + (i / 3) * 41) & 0xFF);
        }
    }
    DibHeader header;
    std::vector<uint8_t> bits;
};

struct Geometry {
    RECTL src, dst, clip;
};

TEST(GrayStretch, WritesTheKPlaneOfTheColourConversionWithTheGrayOption) {
    // The first case is one to one. The second enlarges 7 x 5 pixels to 27 x 17 with top and
    // bottom reversed in both rectangles and a clip inside the target. The third has left and
    // right reversed in the source only.
    const Geometry geometries[] = {
        {{0, 0, 9, 6}, {0, 0, 9, 6}, {0, 0, 9, 6}},
        {{1, 5, 8, 0}, {2, 20, 29, 3}, {3, 4, 27, 19}},
        {{8, 1, 2, 6}, {5, 1, 11, 4}, {5, 1, 11, 4}},
    };
    // Uneven matrix sides, cells from 0 to 238 and a start inside the cell make a slip in matrix
    // phase or row order show up in the compared bytes.
    Matrices matrices(0, 5, 3);
    for (uint32_t i = 0; i < 15; ++i) {
        matrices.cells(3)[i] = static_cast<uint8_t>(i * 17);
    }
    matrices.get()->planes[3].xStart = 3;
    matrices.get()->planes[3].yStart = 2;
    for (const Geometry& g : geometries) {
        for (uint32_t polarity : {0u, 1u}) {
            for (uint32_t flags : {0u, 1u, 2u, 3u, 4u, 7u}) {
                SCOPED_TRACE(testing::Message()
                             << g.dst.left << " polarity " << polarity << " flags " << flags);
                matrices.get()->polarity = polarity;
                auto transform = EmptyTransform();
                RgbBitmap bitmap(9, 6);
                Surface colour(32, 24), gray(32, 24);
                // Flag 4 is dropped for the colour call but kept for the gray one, so equal planes
                // also show that it does not alter gray output. Bit 0x10 selects the gray option.
                const uint32_t colourFlags = (flags & 3u) | 0x10u;
                const uint32_t a = TranslateStretchRGBBitmapToBinary(
                    transform.get(), bitmap.bits.data(), bitmap.header.get(), &g.src, &g.dst,
                    colour.get(), &g.clip, matrices.get(), colourFlags);
                // Only the descriptor loses its pointers. The vectors stay, so their sentinel
                // bytes can still be compared below.
                gray.get()->planes[0] = nullptr;
                gray.get()->planes[1] = nullptr;
                gray.get()->planes[2] = nullptr;
                const uint32_t b = TranslateStretchRGBBitmapToGrayBinary(
                    transform.get(), bitmap.bits.data(), bitmap.header.get(), &g.src, &g.dst,
                    gray.get(), &g.clip, matrices.get(), flags);
                EXPECT_EQ(gray.plane(3), colour.plane(3));
                // Bit 0 reports success and bit 4 a dot in plane 3. The mask removes what the
                // colour call may report for its other planes.
                EXPECT_EQ(b, a & 0x11u);
                for (int p = 0; p < 3; ++p) {
                    EXPECT_EQ(gray.plane(p), std::vector<uint8_t>(gray.plane(p).size(), kSentinel));
                }
            }
        }
    }
}

TEST(GrayStretch, PaletteSourcesAreReducedToGrayEvenWithoutConversionFlag) {
    // White gives K = 0 and no dot; black gives K = 255 and a dot below every threshold of 255.
    PaletteBitmap bitmap(2, 1, [](int x, int) { return x; });
    bitmap.header().SetEntry(0, 255, 255, 255, 0);
    bitmap.header().SetEntry(1, 0, 0, 0, 0);
    // Two pixels stretched onto eight give four columns each, so the black pixel fills the low
    // half of the byte, 0x0F.
    const RECTL src{0, 0, 2, 1}, dst{0, 0, 8, 1};
    for (uint32_t flags : {0x01u, 0x05u}) {
        for (uint8_t threshold : {0, 200, 254, 255}) {
            SCOPED_TRACE(testing::Message() << "flags " << flags << " T " << int{threshold});
            auto transform = EmptyTransform();
            Matrices matrices(threshold);
            Surface surface(8, 1, 0x00);
            const uint32_t result = TranslateStretchRGBBitmapToGrayBinary(
                transform.get(), bitmap.bits(), bitmap.info(), &src, &dst, surface.get(), &dst,
                matrices.get(), flags);
            // The comparison is strict: K = 255 passes a threshold of 254 but not 255, and then
            // bit 4 of the result stays clear too.
            const bool dot = threshold < 255;
            EXPECT_EQ(result, dot ? 0x11u : 1u);
            EXPECT_EQ(surface.plane(3)[0], dot ? 0x0F : 0x00);
            EXPECT_EQ(surface.plane(0)[0], 0x00);
        }
    }
}

TEST(GrayStretch, ValidatesOnlyTheKPlaneAndTheKMatrix) {
    PaletteBitmap bitmap(2, 1, [](int x, int) { return x; });
    bitmap.header().SetEntry(0, 255, 255, 255, 0);
    bitmap.header().SetEntry(1, 0, 0, 0, 0);
    const RECTL rect{0, 0, 2, 1};
    struct Case {
        const char* name;
        void (*mutate)(PlaneSurface*, ThresholdMatrixSet*);
        uint32_t result;
    };
    // The default matrix is one cell, so a start of 1 is already out of range. The same kind of
    // damage to the first three matrices must go unnoticed.
    const Case cases[] = {
        {"C, M, Y planes null",
         [](PlaneSurface* s, ThresholdMatrixSet*) {
             s->planes[0] = s->planes[1] = s->planes[2] = nullptr;
         },
         0x11},
        {"C, M, Y matrices out of range",
         [](PlaneSurface*, ThresholdMatrixSet* m) {
             m->planes[0].xStart = 5;
             m->planes[1].yStart = 5;
             m->planes[2].width = 0;
             m->planes[2].base = nullptr;
         },
         0x11},
        {"K plane null", [](PlaneSurface* s, ThresholdMatrixSet*) { s->planes[3] = nullptr; }, 0},
        {"K xStart", [](PlaneSurface*, ThresholdMatrixSet* m) { m->planes[3].xStart = 1; }, 0},
        {"K yStart", [](PlaneSurface*, ThresholdMatrixSet* m) { m->planes[3].yStart = 1; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto transform = EmptyTransform();
        Surface surface(2, 1);
        Matrices matrices;
        // The mutators work on copies of the descriptors, but the copied plane pointers still lead
        // to the bytes of surface, which is why the checks below can read them there.
        PlaneSurface planes = *surface.get();
        ThresholdMatrixSet set = *matrices.get();
        c.mutate(&planes, &set);
        EXPECT_EQ(
            TranslateStretchRGBBitmapToGrayBinary(transform.get(), bitmap.bits(), bitmap.info(),
                                                  &rect, &rect, &planes, &rect, &set, 0),
            c.result);
        // Two pixels own the top two bits: white clears bit 7, black sets bit 6, and the other six
        // keep the sentinel, so 0xA5 becomes 0x65. A refused call leaves 0xA5.
        const uint8_t k =
            c.result != 0 ? static_cast<uint8_t>((kSentinel & 0x3F) | 0x40) : kSentinel;
        EXPECT_EQ(surface.plane(3)[0], k);
        for (int p = 0; p < 3; ++p) {
            EXPECT_EQ(surface.plane(p)[0], kSentinel) << p;
        }
    }
    auto transform = EmptyTransform();
    Surface surface(2, 1);
    Matrices matrices;
    EXPECT_EQ(
        TranslateStretchRGBBitmapToGrayBinary(transform.get(), bitmap.bits(), bitmap.info(), &rect,
                                              &rect, nullptr, &rect, matrices.get(), 0),
        0u);
    EXPECT_EQ(TranslateStretchRGBBitmapToGrayBinary(transform.get(), bitmap.bits(), bitmap.info(),
                                                    &rect, &rect, surface.get(), &rect, nullptr, 0),
              0u);
}

TEST(GrayStretch, WideSourcesUseATemporaryBufferToo) {
    for (int width : {4800, 4801}) {
        SCOPED_TRACE(width);
        auto transform = EmptyTransform();
        RgbBitmap bitmap(width, 1);
        Matrices matrices;
        Surface surface(8, 1);
        const RECTL src{0, 0, width, 1}, dst{0, 0, 8, 1};
        // Opened after the bitmap, matrices and surface are built, so that their own allocations
        // stay out of the count.
        vtest::AllocationScope allocations;
        const size_t live = vtest::LiveBlocks();
        EXPECT_NE(TranslateStretchRGBBitmapToGrayBinary(transform.get(), bitmap.bits.data(),
                                                        bitmap.header.get(), &src, &dst,
                                                        surface.get(), &dst, matrices.get(), 0),
                  0u);
        // 4800 source pixels need no allocation and 4801 need exactly one. The unchanged number of
        // live blocks shows that it is released before the call returns.
        EXPECT_EQ(vtest::Allocations().size(), width == 4800 ? 0u : 1u);
        EXPECT_EQ(vtest::LiveBlocks(), live);
    }
}

}  // namespace
