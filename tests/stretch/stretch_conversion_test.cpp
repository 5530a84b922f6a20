/*
 * Drives the stretched RGB-to-binary conversion end to end and reads the result back from the four
 * one-bit planes. Most tests build a small palette bitmap whose pixel index shows up as one dot
 * bit per plane, convert it with colour conversion switched off, and compare the recovered indices
 * with the source pixel expected under each destination centre. Others check screening modes,
 * matrix tiling, clipping, validation, the temporary row buffer and the colour conversion itself.
 * Two tests assemble a StretchContext by hand, so that they can put a logging fetch function into
 * the row loop or alter the context before it runs.
 */
#include "stretch/stretch_conversion.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "common/color_space.h"
#include "link/chain_driver.h"
#include "platform/memory.h"
#include "stretch/row_fetch.h"
#include "stretch/row_render.h"
#include "stretch/stretch_setup.h"
#include "stretch_fixture.h"
#include "test_platform.h"
#include "transform/translate_row.h"

namespace veldrina {
namespace {

using namespace stretch_test;

// Returns the library's result word: 0 for failure, otherwise bit 0 plus one bit for each plane
// that received a dot, 2 for C, 4 for M, 8 for Y and 16 for K. The rectangles come by value so
// that a test can pass brace lists although the library wants pointers. With the default flag the
// colour-table bytes go to screening unconverted.
uint32_t Convert(ColorTransform* transform, const PaletteBitmap& bitmap, RECTL src, RECTL dst,
                 Surface& surface, RECTL clip, Matrices& matrices, uint32_t flags = kNoConversion) {
    return TranslateStretchRGBBitmapToBinary(transform, bitmap.bits(), bitmap.info(), &src, &dst,
                                             surface.get(), &clip, matrices.get(), flags);
}

// The source offsets n pixels take when stretched onto m, read back from the planes, along
// either axis.
std::vector<int> MappedColumns(int n, int m) {
    // A transform without links is enough here, because kNoConversion keeps the link chain out of
    // the call.
    auto transform = EmptyTransform();
    // The pixel's index is its own column. Four planes carry four index bits, so columns can be
    // told apart only while n is at most 16.
    PaletteBitmap bitmap(n, 1, [](int x, int) { return x; });
    Surface surface(m, 1);
    Matrices matrices;
    const RECTL src{0, 0, n, 1}, dst{0, 0, m, 1};
    EXPECT_NE(Convert(transform.get(), bitmap, src, dst, surface, dst, matrices), 0u);
    std::vector<int> offsets;
    for (int u = 0; u < m; ++u) {
        // Index puts the four plane bits of one destination pixel together again, which gives the
        // source column directly.
        offsets.push_back(surface.Index(u, 0));
    }
    return offsets;
}

// The same reading down the other axis: a bitmap one pixel wide whose index is the row, so n is
// again limited to 16. Running both helpers on the same sizes shows that rows and columns follow
// one rule.
std::vector<int> MappedRows(int n, int m) {
    auto transform = EmptyTransform();
    PaletteBitmap bitmap(1, n, [](int, int y) { return y; });
    Surface surface(1, m);
    Matrices matrices;
    const RECTL src{0, 0, 1, n}, dst{0, 0, 1, m};
    EXPECT_NE(Convert(transform.get(), bitmap, src, dst, surface, dst, matrices), 0u);
    std::vector<int> offsets;
    for (int v = 0; v < m; ++v) {
        offsets.push_back(surface.Index(0, v));
    }
    return offsets;
}

TEST(StretchMapping, EachDestinationPixelTakesTheSourcePixelUnderItsCentre) {
    struct Case {
        int n, m;
        std::vector<int> offsets;
    };
    // In 4 onto 3 the middle centre is exactly 2.0, yet column 1 is expected. The step 4/3 is
    // truncated to 32 fraction bits, so the position ends just below 2. The middle pixel of 2 onto
    // 5 does the same just below 1.
    const Case cases[] = {
        {2, 5, {0, 0, 0, 1, 1}},  // the middle centre lies on the boundary and goes left
        {5, 2, {1, 3}},
        {4, 3, {0, 1, 3}},
        {6, 6, {0, 1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " onto " << c.m);
        EXPECT_EQ(MappedColumns(c.n, c.m), c.offsets);
        EXPECT_EQ(MappedRows(c.n, c.m), c.offsets);
    }
}

TEST(StretchMapping, FollowsTheTruncatedFixedPointStepsForAllSmallSizes) {
    // Stops at 16 because a larger index would not fit the four planes. The destination sizes
    // cover a single pixel, shrinking, equal size and stretching.
    for (int n = 1; n <= 16; ++n) {
        for (int m : {1, 3, 7, 16, 29}) {
            const std::vector<int> got = MappedColumns(n, m);
            for (int u = 0; u < m; ++u) {
                ASSERT_EQ(got[static_cast<size_t>(u)], StretchedOffset(u, n, m))
                    << n << " onto " << m << " at " << u;
            }
        }
    }
}

// A 4 x 3 source, index x + 4y, onto a 4 x 3 destination at (2, 1) of a 8 x 5 surface.
TEST(StretchMirroring, SourceAndDestinationRectanglesGivenBackwards) {
    // flipX and flipY say how the image should come out, not how the rectangles were given: two
    // reversals along the same axis cancel, as "both bottom up" expects.
    struct Case {
        const char* name;
        RECTL src, dst;
        bool flipX, flipY;
    };
    const Case cases[] = {
        {"as given", {0, 0, 4, 3}, {2, 1, 6, 4}, false, false},
        {"source right to left", {4, 0, 0, 3}, {2, 1, 6, 4}, true, false},
        {"source bottom up", {0, 3, 4, 0}, {2, 1, 6, 4}, false, true},
        {"destination bottom up", {0, 0, 4, 3}, {2, 4, 6, 1}, false, true},
        {"both bottom up", {0, 3, 4, 0}, {2, 4, 6, 1}, false, false},
        {"source both ways", {4, 3, 0, 0}, {2, 1, 6, 4}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto transform = EmptyTransform();
        PaletteBitmap bitmap(4, 3, [](int x, int y) { return x + 4 * y; });
        Surface surface(8, 5);
        Matrices matrices;
        // The clip is given left to right and top to bottom in each case, also where the
        // destination runs bottom up; it names surface pixels and takes no part in the mirroring.
        const RECTL clip{2, 1, 6, 4};
        ASSERT_NE(Convert(transform.get(), bitmap, c.src, c.dst, surface, clip, matrices), 0u);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 4; ++x) {
                // Mirroring reverses the offset inside the source: with 4 columns, destination
                // column 0 takes source column 3. The largest index is 3 + 4 * 2 = 11, which still
                // fits four bits.
                const int sx = c.flipX ? 3 - x : x;
                const int sy = c.flipY ? 2 - y : y;
                EXPECT_EQ(surface.Index(2 + x, 1 + y), sx + 4 * sy) << x << "," << y;
            }
        }
    }
}

// Unlike a source rectangle, or a destination given bottom up, a destination with left greater
// than right is not mirrored. The call returns 0 and the planes keep their bytes.
TEST(StretchMirroring, ADestinationGivenRightToLeftIsRejected) {
    auto transform = EmptyTransform();
    PaletteBitmap bitmap(4, 3, [](int x, int) { return x; });
    Surface surface(8, 5);
    const std::array<std::vector<uint8_t>, 4> before = surface.planes();
    Matrices matrices;
    EXPECT_EQ(Convert(transform.get(), bitmap, {0, 0, 4, 3}, {6, 1, 2, 4}, surface, {2, 1, 6, 4},
                      matrices),
              0u);
    EXPECT_EQ(surface.planes(), before);
}

TEST(StretchClipping, RendersExactlyTheClippedPixelsWithTheirFullRenderSources) {
    // A 7 x 5 source onto 19 x 13 at (3, 2) of a 24 x 16 surface, plain and mirrored.
    const RECTL dst{3, 2, 22, 15};
    // The full destination, an inner block, a single column, the last row alone, a run starting on
    // a byte boundary, and a single row that stays within the third byte.
    const RECTL clips[] = {{3, 2, 22, 15},  {5, 4, 13, 9},  {11, 2, 12, 15},
                           {3, 14, 22, 15}, {8, 3, 21, 14}, {16, 6, 22, 7}};
    // The source is given as is, reversed along both axes, and as an inner part given bottom up,
    // so that clipping is also tried with a source origin other than 0.
    for (const RECTL src : {RECTL{0, 0, 7, 5}, RECTL{7, 5, 0, 0}, RECTL{1, 4, 6, 1}}) {
        auto transform = EmptyTransform();
        PaletteBitmap bitmap(7, 5, [](int x, int y) { return (x + 3 * y) % 16; });
        Matrices matrices;
        Surface full(24, 16);
        // The unclipped image is the reference. Matrices start at the clip's corner, not the
        // destination's, so the comparison below depends on matrices whose phase does not show in
        // the dots.
        ASSERT_NE(Convert(transform.get(), bitmap, src, dst, full, dst, matrices), 0u);
        for (const RECTL& clip : clips) {
            SCOPED_TRACE(testing::Message()
                         << "src " << src.left << "," << src.top << " clip " << clip.left << ","
                         << clip.top << "," << clip.right << "," << clip.bottom);
            Surface part(24, 16);
            ASSERT_NE(Convert(transform.get(), bitmap, src, dst, part, clip, matrices), 0u);
            for (int p = 0; p < 4; ++p) {
                for (int y = 0; y < 16; ++y) {
                    for (int x = 0; x < 24; ++x) {
                        // Clip rectangles are half open: right and bottom are the first column and
                        // row left out.
                        const bool inside =
                            x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
                        // Inside the clip the pixel must equal the full rendering; outside it the
                        // sentinel bit must remain. Pixel x is bit 7 - x % 8 of its byte, as the
                        // leftmost pixel is the most significant bit.
                        const bool want =
                            inside ? full.Bit(p, x, y) : (kSentinel >> (7 - x % 8)) & 1;
                        ASSERT_EQ(part.Bit(p, x, y), want) << p << " " << x << "," << y;
                    }
                    // 24 pixels fill bytes 0 to 2 of a row, so byte 3 holds no pixel and must keep
                    // its sentinel even when the clip reaches the right edge.
                    ASSERT_EQ(part.plane(p)[static_cast<size_t>(y * part.stride() + 3)], kSentinel);
                }
            }
        }
    }
}

TEST(StretchClipping, PartialBytesKeepTheBitsOutsideTheRunInEveryMode) {
    // A run from pixel 3 to pixel 12 of dots everywhere: the bits 0x80, 0x40, 0x20 of byte 0 and
    // 0x04, 0x02, 0x01 of byte 1 are the destination's own.
    struct Case {
        uint8_t fill;
        uint32_t flags;
        // Expected first and last byte of the run. With fill 0x5A and plain output, byte 0 keeps
        // its top bits 0x40 and gains 0x1F, giving 0x5F, and byte 1 is 0xF8 | 0x02 = 0xFA. With
        // flag 0x02 dots are written as 0, so just the kept bits 0x40 and 0x02 are left.
        uint8_t byte0, byte1;
    };
    const Case cases[] = {
        {0x00, 0, 0x1F, 0xF8},    {0xFF, 0, 0xFF, 0xFF}, {0x00, 0x02, 0x00, 0x00},
        {0xFF, 0x02, 0xE0, 0x07}, {0x5A, 0, 0x5F, 0xFA}, {0x5A, 0x02, 0x40, 0x02},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.fill} << " flags " << c.flags);
        auto transform = EmptyTransform();
        // Index 15 has its four low bits set, so each plane gets a dot at each pixel of the run.
        PaletteBitmap bitmap(4, 1, [](int, int) { return 15; });
        Surface surface(16, 1, c.fill);
        Matrices matrices;
        const uint32_t result = Convert(transform.get(), bitmap, {0, 0, 4, 1}, {0, 0, 16, 1},
                                        surface, {3, 0, 13, 1}, matrices, kNoConversion | c.flags);
        // 0x1F is the success bit 1 plus the plane bits 2, 4, 8 and 16. It is the same with flag
        // 0x02, since the result reports dots and not the bits written for them.
        EXPECT_EQ(result, 0x1Fu);
        for (int p = 0; p < 4; ++p) {
            EXPECT_EQ(surface.plane(p)[0], c.byte0) << p;
            EXPECT_EQ(surface.plane(p)[1], c.byte1) << p;
            // Byte 2 lies wholly behind the run and must stay as it was filled.
            EXPECT_EQ(surface.plane(p)[2], c.fill) << p;
        }
    }
}

TEST(StretchInk, CountsOnlyTheDotsOfTheRunItself) {
    // Destination bits around the run are set (or, complemented, clear); only the run's pixels
    // decide the result.
    struct Case {
        RECTL clip;
        int index;  // source pixel: bit p is a dot in plane p
        uint32_t result;
    };
    // The clips put the run inside one byte, across two partial bytes, on exactly one byte, at the
    // start of a later byte, over partial, whole and partial bytes, and on the last bit of a byte.
    // Index 0x5 means dots in planes 0 and 2, so the result is 1 + 2 + 8 = 0x0B.
    const Case cases[] = {
        {{3, 0, 5, 1}, 0, 1},  {{3, 0, 5, 1}, 15, 0x1F},  {{3, 0, 5, 1}, 0x5, 0x0B},
        {{3, 0, 13, 1}, 0, 1}, {{0, 0, 8, 1}, 0, 1},      {{8, 0, 11, 1}, 0x8, 0x11},
        {{1, 0, 23, 1}, 0, 1}, {{7, 0, 8, 1}, 0x2, 0x05},
    };
    for (const Case& c : cases) {
        for (uint32_t invert : {0u, 2u}) {
            SCOPED_TRACE(testing::Message() << c.clip.left << ".." << c.clip.right << " index "
                                            << c.index << " invert " << invert);
            auto transform = EmptyTransform();
            PaletteBitmap bitmap(1, 1, [&](int, int) { return c.index; });
            // The fill makes the neighbouring pixels look like dots in the output's own sense: 1
            // bits when plain, 0 bits when complemented. A renderer that counted kept bits as ink
            // would report planes the run never touched.
            Surface surface(24, 1, invert != 0 ? 0x00 : 0xFF);
            Matrices matrices;
            EXPECT_EQ(Convert(transform.get(), bitmap, {0, 0, 1, 1}, {0, 0, 24, 1}, surface, c.clip,
                              matrices, kNoConversion | invert),
                      c.result);
        }
    }
}

TEST(StretchScreening, ModesFromPolarityAndTheInvertFlag) {
    struct Case {
        uint32_t polarity, flags;
        uint8_t value, threshold;
        bool written;  // the bit in the plane
        bool dot;      // the dot reported in the result
    };
    // Polarity 1 gives a dot when value > threshold: 101 over 100, but not 100. Polarity 0 gives
    // one when value + threshold exceeds 255: 156 + 100 = 256 does, 155 + 100 = 255 does not. So a
    // threshold of 255 under polarity 1, or of 0 under polarity 0, never gives a dot. Flag 2
    // complements the written bit and leaves the reported dot alone.
    const Case cases[] = {
        {1, 0, 100, 100, false, false}, {1, 0, 101, 100, true, true},
        {0, 0, 155, 100, false, false}, {0, 0, 156, 100, true, true},
        {1, 2, 101, 100, false, true},  {1, 2, 100, 100, true, false},
        {0, 2, 156, 100, false, true},  {0, 2, 155, 100, true, false},
        {7, 0, 156, 100, true, true},   {7, 2, 156, 100, true, true},  // as 0, never complemented
        {7, 2, 155, 100, false, false}, {1, 0, 255, 255, false, false},
        {0, 0, 0, 0, false, false},     {0, 0, 255, 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "polarity " << c.polarity << " flags " << c.flags
                                        << " v " << int{c.value} << " T " << int{c.threshold});
        auto transform = EmptyTransform();
        PaletteBitmap bitmap(1, 1, [](int, int) { return 0; });
        // The four bytes of the entry get the same value, so one expectation serves all four
        // planes.
        bitmap.header().SetEntry(0, c.value, c.value, c.value, c.value);
        Surface surface(1, 1);
        Matrices matrices(c.threshold);
        matrices.get()->polarity = c.polarity;
        const uint32_t result = Convert(transform.get(), bitmap, {0, 0, 1, 1}, {0, 0, 1, 1},
                                        surface, {0, 0, 1, 1}, matrices, kNoConversion | c.flags);
        // Without a dot the result is still 1, which keeps a blank but successful rendering apart
        // from a failed call's 0.
        EXPECT_EQ(result, c.dot ? 0x1Fu : 1u);
        for (int p = 0; p < 4; ++p) {
            EXPECT_EQ(surface.Bit(p, 0, 0), c.written) << p;
            // The surface is one pixel wide; the seven bits to its right are not part of the run
            // and must keep the sentinel.
            EXPECT_EQ(surface.plane(p)[0] & 0x7F, kSentinel & 0x7F) << p;
        }
    }
}

TEST(StretchScreening, MatricesTileFromTheirStartOnEveryRow) {
    // Plane C: 3 x 2 cells, xStart 2, yStart 1; the source is 128 everywhere, so a cell of 0 is
    // a dot and a cell of 255 is none. The same cells are also given upward from the last row
    // with a negative stride.
    const uint8_t cells[2][3] = {{0, 255, 255}, {255, 0, 0}};
    for (bool upward : {false, true}) {
        SCOPED_TRACE(upward ? "negative stride" : "positive stride");
        auto transform = EmptyTransform();
        PaletteBitmap bitmap(1, 1, [](int, int) { return 0; });
        bitmap.header().SetEntry(0, 128, 128, 128, 128);
        Surface surface(8, 5);
        Matrices matrices(127);
        // This is a reference to the plane's own storage. Assigning a new size may move it, so the
        // plane's base pointer has to be set after this, as is done below.
        std::vector<uint8_t>& store = matrices.cells(0);
        store.assign(6, 0);
        for (int y = 0; y < 2; ++y) {
            // For the upward case matrix row 0 is stored last. The base then points at byte 3, the
            // start of that stored row, and the stride of -3 leads back to matrix row 1 at byte 0.
            const int at = upward ? 1 - y : y;
            std::memcpy(&store[static_cast<size_t>(3 * at)], cells[y], 3);
        }
        ThresholdPlane& plane = matrices.get()->planes[0];
        plane = ThresholdPlane{3, 2, 2, 1, upward ? -3 : 3, 0, store.data() + (upward ? 3 : 0)};
        // The run starts at x = 1, not on a byte boundary and not at 0, to show that the matrix
        // start belongs to the first clipped pixel and not to surface column 0.
        ASSERT_EQ(Convert(transform.get(), bitmap, {0, 0, 1, 1}, {1, 0, 9, 5}, surface,
                          {1, 0, 8, 5}, matrices),
                  0x1Fu);
        for (int y = 0; y < 5; ++y) {
            for (int x = 1; x < 8; ++x) {
                // Column xStart falls on the first pixel of each row: x = 1 uses column 2, x = 2
                // wraps to column 0. Rows do the same from yStart, so y = 0 uses row 1 and y = 1
                // uses row 0.
                const uint32_t column = (2 + static_cast<uint32_t>(x - 1)) % 3;
                const uint32_t row = (1 + static_cast<uint32_t>(y)) % 2;
                EXPECT_EQ(surface.Bit(0, x, y), cells[row][column] == 0) << x << "," << y;
                // Plane 1 keeps the uniform threshold 127, and 128 is above it, so it has a dot at
                // each pixel of the run.
                EXPECT_TRUE(surface.Bit(1, x, y));
            }
        }
    }
}

TEST(StretchRows, BottomUpAndTopDownBitmapsAndSurfacesGiveTheSameImage) {
    const auto index = [](int x, int y) { return (x * 5 + y * 3) % 16; };
    const RECTL src{1, 1, 6, 5}, dst{2, 1, 15, 10}, clip{3, 2, 14, 9};
    std::vector<std::vector<int>> images;
    // The sign of the height gives the row order in memory. For bitmaps a negative height is
    // top-down; for surfaces a negative height is bottom-up. Pixel coordinates mean the same in
    // all four combinations.
    for (int bitmapSign : {1, -1}) {
        for (int surfaceSign : {1, -1}) {
            auto transform = EmptyTransform();
            PaletteBitmap bitmap(7, 6 * bitmapSign, index);
            Surface surface(16, 11 * surfaceSign);
            Matrices matrices;
            ASSERT_NE(Convert(transform.get(), bitmap, src, dst, surface, clip, matrices), 0u);
            std::vector<int> image;
            for (int y = clip.top; y < clip.bottom; ++y) {
                for (int x = clip.left; x < clip.right; ++x) {
                    image.push_back(surface.Index(x, y));
                }
            }
            images.push_back(image);
        }
    }
    for (int y = clip.top; y < clip.bottom; ++y) {
        for (int x = clip.left; x < clip.right; ++x) {
            // The source starts at (1, 1) and is 5 x 4, the destination starts at (2, 1) and is 13
            // x 9. Offsets are therefore taken from the destination's corner and then moved by the
            // source's; the clip's corner does not enter.
            const int sx = 1 + static_cast<int>(StretchedOffset(x - dst.left, 5, 13));
            const int sy = 1 + static_cast<int>(StretchedOffset(y - dst.top, 4, 9));
            // The images hold clipped pixels alone, row after row, and the clip is 14 - 3 = 11
            // pixels wide.
            const size_t at = static_cast<size_t>((y - clip.top) * 11 + (x - clip.left));
            ASSERT_EQ(images[0][at], index(sx, sy)) << x << "," << y;
        }
    }
    // Image 0 was checked against the formula above, so equality with it settles the other three.
    for (size_t i = 1; i < images.size(); ++i) {
        EXPECT_EQ(images[i], images[0]) << i;
    }
}

// Nothing is written by a call that fails validation: not the planes, not the scratch row.
TEST(StretchValidation, FailuresWriteNothing) {
    // One valid call held by value, so that a mutation can change a field or swap a whole argument
    // for null. The pointers refer to members of the same object and are set after it is built; a
    // copy of a Call would still point into the first one.
    struct Call {
        const void* bits;
        BITMAPINFOHEADER header;
        RECTL src, dst, clip;
        PlaneSurface surface;
        ThresholdMatrixSet matrices;
        bool nullTransform = false;
        const RECTL* srcPtr = nullptr;
        const RECTL* dstPtr = nullptr;
        const RECTL* clipPtr = nullptr;
        const PlaneSurface* surfacePtr = nullptr;
        const ThresholdMatrixSet* matricesPtr = nullptr;
        const BITMAPINFOHEADER* headerPtr = nullptr;
    };
    using Mutation = std::function<void(Call&)>;
    // Each mutation should break one rule of a call that is otherwise valid: an 8 x 4 source onto
    // a 16 x 8 destination that fills the surface and the clip.
    const std::pair<const char*, Mutation> cases[] = {
        {"null bits", [](Call& c) { c.bits = nullptr; }},
        {"null header", [](Call& c) { c.headerPtr = nullptr; }},
        {"null source rect", [](Call& c) { c.srcPtr = nullptr; }},
        {"null destination rect", [](Call& c) { c.dstPtr = nullptr; }},
        {"null surface", [](Call& c) { c.surfacePtr = nullptr; }},
        {"null clip", [](Call& c) { c.clipPtr = nullptr; }},
        {"null matrices", [](Call& c) { c.matricesPtr = nullptr; }},
        {"null M plane", [](Call& c) { c.surface.planes[1] = nullptr; }},
        {"null K plane", [](Call& c) { c.surface.planes[3] = nullptr; }},
        {"xStart of Y", [](Call& c) { c.matrices.planes[2].xStart = 1; }},
        {"yStart of C", [](Call& c) { c.matrices.planes[0].yStart = 1; }},
        {"biWidth 0", [](Call& c) { c.header.biWidth = 0; }},
        {"biWidth < 0", [](Call& c) { c.header.biWidth = -8; }},
        {"biHeight 0", [](Call& c) { c.header.biHeight = 0; }},
        {"surface width 0", [](Call& c) { c.surface.width = 0; }},
        {"surface height 0", [](Call& c) { c.surface.height = 0; }},
        {"source empty across", [](Call& c) { c.src.right = c.src.left; }},
        {"source empty down", [](Call& c) { c.src.bottom = c.src.top; }},
        {"source left < 0", [](Call& c) { c.src.left = -1; }},
        {"source top < 0 once normalised",
         [](Call& c) {
             // Given bottom up, this source covers rows -1 to 4, so the negative edge is found in
             // the bottom field and not in top.
             c.src = {0, 4, 8, -1};
         }},
        {"source beyond biWidth once normalised",
         [](Call& c) {
             // Mirrored, its right edge is the left field: 9 columns are asked of a bitmap 8 wide.
             c.src = {9, 0, 0, 4};
         }},
        {"source below the bitmap", [](Call& c) { c.src.bottom = 5; }},
        {"source below a top-down bitmap",
         [](Call& c) {
             // A height of -4 still means four rows, so the limit comes from the magnitude.
             c.header.biHeight = -4;
             c.src.bottom = 5;
         }},
        {"destination empty across", [](Call& c) { c.dst.right = c.dst.left; }},
        {"destination right to left",
         [](Call& c) {
             c.dst = {16, 0, 0, 8};
         }},
        {"destination empty down", [](Call& c) { c.dst.bottom = c.dst.top; }},
        {"clip empty across", [](Call& c) { c.clip.right = c.clip.left; }},
        {"clip empty down", [](Call& c) { c.clip.bottom = c.clip.top; }},
        {"clip right to left",
         [](Call& c) {
             c.clip = {9, 0, 3, 8};
         }},
        {"clip left of destination", [](Call& c) { c.dst.left = 1; }},
        {"clip above destination", [](Call& c) { c.dst.top = 1; }},
        {"clip right of destination", [](Call& c) { c.dst.right = 15; }},
        {"clip below destination", [](Call& c) { c.dst.bottom = 7; }},
        {"clip below a mirrored destination",
         [](Call& c) {
             // Once put in order, this destination covers rows 0 to 6, and the clip's last row 7
             // lies outside.
             c.dst = {0, 7, 16, 0};
         }},
        {"clip left of the surface",
         [](Call& c) {
             // The destination is widened as well, so that the clip stays inside it and the
             // surface's edge is the one limit crossed. The next three cases do the same at the
             // other edges.
             c.dst.left = -4;
             c.clip.left = -1;
         }},
        {"clip beyond the surface width",
         [](Call& c) {
             c.dst.right = 20;
             c.clip.right = 17;
         }},
        {"clip below the surface",
         [](Call& c) {
             c.dst.bottom = 12;
             c.clip.bottom = 9;
         }},
        {"clip below a bottom-up surface",
         [](Call& c) {
             c.surface.height = -8;
             c.dst.bottom = 12;
             c.clip.bottom = 9;
         }},
        {"null transform", [](Call& c) { c.nullTransform = true; }},
        {"2 bits per pixel", [](Call& c) { c.header.biBitCount = 2; }},
        {"0 bits per pixel", [](Call& c) { c.header.biBitCount = 0; }},
        {"row stride beyond 32 bits",
         [](Call& c) {
             // At 4 bytes per pixel a row of 2^31 - 1 pixels needs almost 2^33 bytes.
             c.header.biWidth = 0x7FFFFFFF;
             c.header.biBitCount = 32;
         }},
        {"row buffer beyond 32 bits",
         [](Call& c) {
             // At 8 bits per pixel the bitmap's row is 2^30 bytes and still fits, but the row
             // buffer takes 4 bytes per source pixel, which makes 2^32.
             c.header.biWidth = 0x40000000;
             c.src.right = 0x40000000;
         }},
    };
    for (const auto& [name, mutate] : cases) {
        SCOPED_TRACE(name);
        auto transform = EmptyTransform();
        // A marker pattern, so that a single byte written to the scratch row by a rejected call
        // shows up in the loop at the end.
        std::memset(transform->scratchRow1, 0xEE, kScratchRowBytes);
        PaletteBitmap bitmap(8, 4, [](int x, int) { return x % 16; });
        Surface surface(16, 8);
        Matrices matrices;
        Call c{bitmap.bits(), *bitmap.info(), {0, 0, 8, 4},   {0, 0, 16, 8},
               {0, 0, 16, 8}, *surface.get(), *matrices.get()};
        c.srcPtr = &c.src;
        c.dstPtr = &c.dst;
        c.clipPtr = &c.clip;
        c.surfacePtr = &c.surface;
        c.matricesPtr = &c.matrices;
        DibHeader header = bitmap.header();  // keeps the colour table behind the header
        c.headerPtr = header.get();
        mutate(c);
        // Mutations edit c.header, so the edited header is copied back in front of the colour
        // table here. When the case passes a null header there is nothing to carry over.
        if (c.headerPtr != nullptr) {
            *header.get() = c.header;
        }
        const std::array<std::vector<uint8_t>, 4> before = surface.planes();
        vtest::AllocationScope allocations;
        // Taken before the call and compared after it: a call that fails must not leave a block
        // allocated either.
        const size_t live = vtest::LiveBlocks();
        EXPECT_EQ(TranslateStretchRGBBitmapToBinary(
                      c.nullTransform ? nullptr : transform.get(), c.bits, c.headerPtr, c.srcPtr,
                      c.dstPtr, c.surfacePtr, c.clipPtr, c.matricesPtr, kNoConversion),
                  0u);
        EXPECT_EQ(surface.planes(), before);
        EXPECT_EQ(vtest::LiveBlocks(), live);
        for (uint32_t i = 0; i < kScratchRowBytes; ++i) {
            ASSERT_EQ(transform->scratchRow1[i], 0xEE) << i;
        }
    }
}

TEST(StretchRowBuffer, SourcesWiderThan4800PixelsUseATemporaryBuffer) {
    // The last width served by the transform's own scratch row and the first one that is not.
    for (int width : {4800, 4801}) {
        SCOPED_TRACE(width);
        auto transform = EmptyTransform();
        PaletteBitmap bitmap(width, 1, [](int x, int) { return x % 16; });
        Matrices matrices;
        const RECTL src{0, 0, width, 1}, dst{0, 0, 9, 1};
        {
            Surface surface(9, 1);
            vtest::AllocationScope allocations;
            const size_t live = vtest::LiveBlocks();
            ASSERT_NE(Convert(transform.get(), bitmap, src, dst, surface, dst, matrices), 0u);
            const auto& log = vtest::Allocations();
            if (width == 4800) {
                EXPECT_TRUE(log.empty());
            } else {
                ASSERT_EQ(log.size(), 1u);
                // Four bytes for each source pixel, although the bitmap itself stores one byte per
                // pixel. The buffer is asked for once and freed once, within the call.
                EXPECT_EQ(log[0].size, 4u * 4801u);
                EXPECT_EQ(log[0].flags, FL_ZERO_MEMORY);
                EXPECT_EQ(log[0].tag, kPoolTag);
                EXPECT_EQ(vtest::FreeCount(), 1u);
            }
            EXPECT_EQ(vtest::LiveBlocks(), live);
            for (int u = 0; u < 9; ++u) {
                EXPECT_EQ(surface.Index(u, 0), StretchedOffset(u, width, 9) % 16) << u;
            }
        }
        if (width == 4801) {
            Surface surface(9, 1);
            const std::array<std::vector<uint8_t>, 4> before = surface.planes();
            vtest::AllocationScope allocations;
            const size_t live = vtest::LiveBlocks();
            // With the row buffer's allocation made to fail, the call must return 0 before it has
            // rendered anything, and must leave no block behind.
            vtest::FailAllocation(1);
            EXPECT_EQ(Convert(transform.get(), bitmap, src, dst, surface, dst, matrices), 0u);
            EXPECT_EQ(surface.planes(), before);
            EXPECT_EQ(vtest::LiveBlocks(), live);
        }
    }
}

TEST(StretchRowBuffer, OnlyTheColumnsTheClipNeedsPlusOneOnEachSideAreRead) {
    // 40 pixels onto 40: the clip 10..20 takes indices 10..19, so 9..20 are read; at the edges
    // the run stops at 0 and at 39. Mirrored, the same indices of the row buffer are filled.
    struct Case {
        RECTL src;
        int32_t clipLeft, clipRight;
        int first, last;
    };
    // first and last are indices into the row buffer, both included. The clip 37..40 of the
    // mirrored source uses 37 to 39, so 36 is read as the left neighbour and the run ends at 39,
    // the last pixel.
    const Case cases[] = {
        {{0, 0, 40, 1}, 10, 20, 9, 20},  {{40, 0, 0, 1}, 10, 20, 9, 20},
        {{0, 0, 40, 1}, 0, 3, 0, 3},     {{40, 0, 0, 1}, 37, 40, 36, 39},
        {{0, 0, 40, 1}, 39, 40, 38, 39},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.src.left << " clip " << c.clipLeft);
        auto transform = EmptyTransform();
        // Pixels the reader does not store keep this pattern, which is how the test sees the
        // extent of the run.
        std::memset(transform->scratchRow1, 0xEE, kScratchRowBytes);
        PaletteBitmap bitmap(40, 1, [](int x, int) { return x % 16; });
        Surface surface(40, 1);
        Matrices matrices;
        ASSERT_NE(Convert(transform.get(), bitmap, c.src, {0, 0, 40, 1}, surface,
                          {c.clipLeft, 0, c.clipRight, 1}, matrices),
                  0u);
        const bool mirrored = c.src.left > c.src.right;
        // Goes past the 40 source pixels, so that a write behind the row's end is noticed too.
        for (int j = 0; j < 48; ++j) {
            const uint8_t* pixel = transform->scratchRow1 + 4 * j;
            if (j < c.first || j > c.last) {
                EXPECT_EQ(pixel[0], 0xEE) << j;
                continue;
            }
            // A mirrored source is turned round while it is read: buffer pixel j holds column 39 -
            // j.
            const int column = mirrored ? 39 - j : j;
            // Plane byte 0 stands for index bit 0 and plane byte 3 for index bit 3. Checking both
            // tells that the right column was read and that its whole table entry was copied.
            EXPECT_EQ(pixel[0], (column & 1) ? 255 : 0) << j;
            EXPECT_EQ(pixel[3], (column & 8) ? 255 : 0) << j;
        }
    }
}

// Records which source rows a call fetches.
struct FetchLog {
    // RunStretch is handed a plain function, which has no room for a log of its own, so the list
    // is static. It outlives a run and has to be cleared before the next one.
    static std::vector<const uint8_t*>& Rows() {
        static std::vector<const uint8_t*> rows;
        return rows;
    }
    // Notes the row address the loop has set, then does the real fetch and passes its result on,
    // so the run behaves as it would without the log.
    static int32_t Fetch(StretchContext* context) {
        Rows().push_back(context->srcRow);
        return FetchSourceRow(context);
    }
};

TEST(StretchRows, EachSourceRowATakenRowNeedsIsFetchedOnce) {
    // 10 source rows (bitmap rows 2..11, stored bottom-up) onto destination heights that shrink
    // and stretch them, clipped to rows 3..h-2, plain and mirrored.
    for (int32_t height : {4, 7, 25}) {
        for (bool mirrored : {false, true}) {
            SCOPED_TRACE(testing::Message() << height << (mirrored ? " mirrored" : ""));
            auto transform = EmptyTransform();
            PaletteBitmap bitmap(3, 14, [](int, int y) { return y; });
            Surface surface(3, height);
            Matrices matrices;
            // Mirrored, the same rows 2 to 11 are taken from row 11 upward.
            const RECTL src = mirrored ? RECTL{0, 12, 3, 2} : RECTL{0, 2, 3, 12};
            const RECTL dst{0, 0, 3, height};
            // Destination rows 1 to height - 2 are visited, so the run neither starts at the first
            // row nor ends at the last.
            const RECTL clip{0, 1, 3, height - 1};
            const StretchArguments args{
                transform.get(), bitmap.bits(), bitmap.info(),  &src,         &dst,
                surface.get(),   &clip,         matrices.get(), kNoConversion};
            // The conversion's preparation done by hand. Choosing the reader fills the context's
            // table and yields the row stride, which the source row setup needs; the reader and
            // the row buffer must be in the context before RunStretch fetches.
            StretchContext context{};
            ASSERT_TRUE(SetUpStretchGeometry(args, kFirstColorPlane, &context));
            SourceReaderChoice choice = SelectSourceReader(bitmap.info(), &context.table);
            ASSERT_TRUE(SetUpSourceRows(args, choice.rowStride, &context));
            context.reader = choice.reader;
            context.rowBuffer = transform->scratchRow1;
            FetchLog::Rows().clear();
            const StretchOutcome outcome =
                RunStretch(&context, FetchLog::Fetch,
                           SelectRowRenderer(context, kFirstColorPlane, kModeDirect));
            // The first fetch's result is kept apart, because that is the one that decides whether
            // the call succeeded.
            EXPECT_EQ(outcome.firstFetch, 1);

            std::vector<const uint8_t*> expected;
            const uint8_t* bits = static_cast<const uint8_t*>(bitmap.bits());
            for (int v = 1; v < height - 1; ++v) {
                // With height 4, rows 1 and 2 have centres 3.75 and 6.25, so source rows 5 and 8
                // are fetched, or 8 and 5 when mirrored. With height 25, neighbouring destination
                // rows often share a source row.
                const int64_t offset = StretchedOffset(v, 10, height);
                const int64_t row = mirrored ? 11 - offset : 2 + offset;
                const uint8_t* address = bits + (13 - row) * 4;  // stride 4, bottom-up
                // Destination rows that follow each other and fall on the same source row add one
                // entry, so a repeated fetch would make the lists differ.
                if (expected.empty() || expected.back() != address) {
                    expected.push_back(address);
                }
                EXPECT_EQ(surface.Index(0, v), row % 16) << v;
            }
            EXPECT_EQ(FetchLog::Rows(), expected);
        }
    }
}

// Two billion source rows onto one destination row: the row position after the last visited
// row would pass 2^63, so the loop must not step it there (UndefinedBehaviorSanitizer).
TEST(StretchRows, ATallSourceOntoOneRowTakesItsMiddleRowAndStepsNoFurther) {
    constexpr int32_t kRows = 2000000000;
    auto transform = EmptyTransform();
    PaletteBitmap bitmap(2, 1, [](int x, int) { return 3 * x; });
    // The header claims two billion rows while one is stored. This is sound only because the row
    // step is set to 0 below, before a row is read.
    bitmap.header().get()->biHeight = -kRows;  // top-down, so row 0 is the one stored row
    Surface surface(2, 1);
    Matrices matrices;
    const RECTL src{0, 0, 2, kRows}, dst{0, 0, 2, 1};
    const StretchArguments args{transform.get(), bitmap.bits(), bitmap.info(),  &src,         &dst,
                                surface.get(),   &dst,          matrices.get(), kNoConversion};
    StretchContext context{};
    ASSERT_TRUE(SetUpStretchGeometry(args, kFirstColorPlane, &context));
    SourceReaderChoice choice = SelectSourceReader(bitmap.info(), &context.table);
    ASSERT_TRUE(SetUpSourceRows(args, choice.rowStride, &context));
    // The step is 2 * 10^9 * 2^32, about 8.6 * 10^18, and just fits below 2^63, about 9.2 * 10^18.
    // The first position is half a step, so adding one more step would come to about 12.9 * 10^18
    // and overflow.
    EXPECT_EQ(context.yStep, int64_t{kRows} << 32);
    context.srcRowStep = 0;  // every row of this bitmap is its one stored row
    context.reader = choice.reader;
    context.rowBuffer = transform->scratchRow1;
    FetchLog::Rows().clear();
    const StretchOutcome outcome = RunStretch(
        &context, FetchLog::Fetch, SelectRowRenderer(context, kFirstColorPlane, kModeDirect));
    EXPECT_EQ(outcome.firstFetch, 1);
    EXPECT_EQ(FetchLog::Rows().size(), 1u);
    EXPECT_EQ(surface.Index(0, 0), 0);
    EXPECT_EQ(surface.Index(1, 0), 3);
}

TEST(StretchConversion, DirectSourcesAreConvertedRowByRowAndPalettesOnceThroughTheirTable) {
    // The gray option of the row pipeline: K = 255 - luminance. The same colours as a 24-bit
    // source and as an 8-bit palette source give the same planes.
    const uint8_t colours[4][3] = {{255, 255, 255}, {0, 0, 0}, {200, 30, 90}, {10, 240, 120}};
    auto transform = EmptyTransform();
    Matrices matrices(60);
    std::vector<uint8_t> rgb(12);
    PaletteBitmap palette(4, 1, [](int x, int) { return x; });
    for (int i = 0; i < 4; ++i) {
        // 24-bit pixels store blue first, while the colour table here is filled red first, so the
        // same colour goes in reversed. Four pixels make 12 bytes, already a multiple of 4, so no
        // padding is needed.
        rgb[static_cast<size_t>(3 * i)] = colours[i][2];
        rgb[static_cast<size_t>(3 * i + 1)] = colours[i][1];
        rgb[static_cast<size_t>(3 * i + 2)] = colours[i][0];
        palette.header().SetEntry(i, colours[i][0], colours[i][1], colours[i][2], 0);
    }
    DibHeader header24(4, 1, 24);
    const RECTL src{0, 0, 4, 1}, dst{0, 0, 8, 1};
    Surface fromRgb(8, 1), fromPalette(8, 1);
    const uint32_t a =
        TranslateStretchRGBBitmapToBinary(transform.get(), rgb.data(), header24.get(), &src, &dst,
                                          fromRgb.get(), &dst, matrices.get(), 0x10);
    const uint32_t b =
        Convert(transform.get(), palette, src, dst, fromPalette, dst, matrices, 0x10);
    // Gray puts ink in K alone, so the result is 1 + 16.
    EXPECT_EQ(a, 0x11u);
    EXPECT_EQ(b, 0x11u);
    EXPECT_EQ(fromRgb.planes(), fromPalette.planes());
    for (int u = 0; u < 8; ++u) {
        // Eight pixels from four: each source pixel covers two neighbouring destination pixels.
        const uint8_t* c = colours[u / 2];
        // The weights add up to 256, so white gives 255 and K = 0. For (200, 30, 90) the sum is
        // 22450, luminance 87 and K = 168, above the threshold of 60, hence a dot.
        const int k = 255 - ((77 * c[0] + 151 * c[1] + 28 * c[2]) >> 8);
        EXPECT_EQ(fromRgb.Bit(3, u, 0), k > 60) << u;
        EXPECT_FALSE(fromRgb.Bit(0, u, 0));
    }
    // The caller's colour table is not written.
    EXPECT_EQ(palette.info()->biBitCount, 8);
    // Entry 2 is (200, 30, 90) with a fourth byte of 0. Had the table been converted in place,
    // byte 0 would no longer be 200 and byte 3 would hold K.
    const uint8_t* entry = reinterpret_cast<const uint8_t*>(palette.info()) + 40 + 4 * 2;
    EXPECT_EQ(entry[0], 200);
    EXPECT_EQ(entry[3], 0);
}

TEST(StretchConversion, AFailedFirstRowFailsTheCallButEveryRowIsWritten) {
    // A transform without links cannot convert: TranslateRow reports 0 for every direct row,
    // and the pixels are screened as they were read. A palette's table conversion is not
    // looked at.
    auto transform = EmptyTransform();
    Matrices matrices;
    // Two rows of 8 bytes (two pixels and padding): white, then black.
    std::vector<uint8_t> rgb = {255, 255, 255, 0, 0, 0, 0, 0, 255, 255, 255, 0, 0, 0, 0, 0};
    DibHeader header24(2, 2, 24);
    const RECTL src{0, 0, 2, 2}, dst{0, 0, 4, 4};
    Surface surface(4, 4);
    // The flags are 0, so conversion is wanted and the first row's failure becomes the result.
    EXPECT_EQ(TranslateStretchRGBBitmapToBinary(transform.get(), rgb.data(), header24.get(), &src,
                                                &dst, surface.get(), &dst, matrices.get(), 0),
              0u);
    for (int y = 0; y < 4; ++y) {
        // The white pixel arrives as 255, 255, 255, 0 and covers the left two of four destination
        // pixels: plane C shows 0xC0 and plane K nothing. The loop runs over all four rows, so
        // rendering must have gone on after the failure.
        EXPECT_EQ(surface.plane(0)[static_cast<size_t>(y * surface.stride())] & 0xF0, 0xC0);
        EXPECT_EQ(surface.plane(3)[static_cast<size_t>(y * surface.stride())] & 0xF0, 0x00);
    }

    PaletteBitmap palette(2, 2, [](int x, int) { return x == 0 ? 15 : 0; });
    Surface fromPalette(4, 4);
    // The same transform and flags, but with a palette source the result reports success. Index 15
    // still gives dots in all four planes, so its entry was screened unconverted.
    EXPECT_EQ(Convert(transform.get(), palette, src, dst, fromPalette, dst, matrices, 0), 0x1Fu);
}

}  // namespace
}  // namespace veldrina

namespace veldrina {
namespace {

using namespace stretch_test;

// A transform with one random "RGB " to "CMYK" link, for the engine that engineFlag names.
vtest::TransformPtr LinkedTransform(uint32_t engineFlag) {
    // The grid's arguments are constants, because the test converts through one transform and
    // checks against a second that must hold the same link.
    vtest::ImageSpec desc;
    desc.engineFlag = engineFlag;
    vtest::LinkSpec link;
    link.lut = vtest::RandomGrid(17, 3, 1, 7);
    link.cache.assign(40, 1);  // keys that never occur
    desc.links.push_back(link);
    return vtest::MakeTransform(desc);
}

TEST(StretchConversion, ConvertsThroughTheLinkChainOfEitherEngine) {
    // A 6 x 3 image of random colours, as a 24-bit and as an 8-bit palette source, onto 11 x 7
    // clipped to 9 x 5, against 3 x 2 random matrices. Every rendered bit is the screened
    // conversion of the source pixel under its centre.
    constexpr int kW = 6, kH = 3;
    uint8_t colours[kH][kW][3];
    // A fixed seed and unsigned wrap-around make the colours the same on each run. Bits 16 to 23
    // are used since the low bits of such a generator repeat after short periods.
    uint32_t seed = 12345;
    for (auto& row : colours) {
        for (auto& pixel : row) {
            for (uint8_t& channel : pixel) {
                seed = seed * 1103515245u + 12345u;
                channel = static_cast<uint8_t>(seed >> 16);
            }
        }
    }
    DibHeader header24(kW, kH, 24);
    // A row of 6 pixels is 18 bytes, padded to 20.
    std::vector<uint8_t> bits24(static_cast<size_t>(20 * kH), 0);
    // The palette bitmap is top-down while the 24-bit one is bottom-up, hence the kH - 1 - y
    // below. Each of the 18 pixels has a table entry of its own.
    PaletteBitmap palette(kW, -kH, [](int x, int y) { return y * kW + x; });
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            uint8_t* p = &bits24[static_cast<size_t>((kH - 1 - y) * 20 + 3 * x)];
            p[0] = colours[y][x][2];
            p[1] = colours[y][x][1];
            p[2] = colours[y][x][0];
            palette.header().SetEntry(y * kW + x, colours[y][x][0], colours[y][x][1],
                                      colours[y][x][2], 0);
        }
    }
    Matrices matrices(0, 3, 2);
    for (int p = 0; p < 4; ++p) {
        for (uint8_t& cell : matrices.cells(p)) {
            seed = seed * 1103515245u + 12345u;
            cell = static_cast<uint8_t>(seed >> 16);
        }
        // The planes get different starts, kept below the matrix's width 3 and height 2, so a
        // renderer that shared one column between planes would be noticed.
        matrices.get()->planes[p].xStart = static_cast<uint32_t>(p % 3);
        matrices.get()->planes[p].yStart = static_cast<uint32_t>(p % 2);
    }
    const RECTL src{0, 0, kW, kH}, dst{0, 0, 11, 7}, clip{1, 1, 10, 6};

    std::vector<std::array<std::vector<uint8_t>, 4>> results;
    for (uint32_t engine : {0u, 1u}) {
        SCOPED_TRACE(engine);
        auto transform = LinkedTransform(engine);
        auto reference = LinkedTransform(engine);
        Surface fromRgb(11, 7), fromPalette(11, 7);
        const uint32_t a =
            TranslateStretchRGBBitmapToBinary(transform.get(), bits24.data(), header24.get(), &src,
                                              &dst, fromRgb.get(), &clip, matrices.get(), 0);
        // The conversion picks the chain driver from the transform's engine flag during the call;
        // nothing before this has set it for this transform.
        EXPECT_EQ(transform->chainDriver,
                  engine == 0 ? TranslateLinkChain : TranslateLinkChainDlut);
        const uint32_t b =
            Convert(transform.get(), palette, src, dst, fromPalette, clip, matrices, 0);
        EXPECT_EQ(a, b);
        EXPECT_EQ(a & 1u, 1u);
        EXPECT_EQ(fromRgb.planes(), fromPalette.planes());

        // The reference goes straight to TranslateRow, without the conversion that would choose
        // its driver, so that step has to be done here first.
        SelectChainDriver(reference.get());
        uint32_t ink = 0;
        for (int y = clip.top; y < clip.bottom; ++y) {
            for (int x = clip.left; x < clip.right; ++x) {
                const int64_t sx = StretchedOffset(x, kW, 11);
                const int64_t sy = StretchedOffset(y, kH, 7);
                // Converted in place: red, green and blue go in, and the four ink bytes come out
                // over them, which is why there is a fourth byte.
                uint8_t pixel[4] = {colours[sy][sx][0], colours[sy][sx][1], colours[sy][sx][2], 0};
                ASSERT_EQ(TranslateRow(reference.get(), kSpaceRgb, pixel, 1, kSpaceCmyk, 0), 1);
                for (int p = 0; p < 4; ++p) {
                    const ThresholdPlane& plane = matrices.get()->planes[p];
                    // The matrix phase counts from the clip's corner at (1, 1), whereas the source
                    // offset above counts from the destination's corner at (0, 0).
                    const uint32_t column =
                        (plane.xStart + static_cast<uint32_t>(x - clip.left)) % 3;
                    const uint32_t row = (plane.yStart + static_cast<uint32_t>(y - clip.top)) % 2;
                    const bool dot = pixel[p] > plane.base[row * 3 + column];
                    ink |= dot ? 2u << p : 0u;
                    ASSERT_EQ(fromRgb.Bit(p, x, y), dot) << p << " at " << x << "," << y;
                }
            }
        }
        // The result must name exactly the planes in which the reference found a dot inside the
        // clip, together with the success bit.
        EXPECT_EQ(a, 1u | ink);
        results.push_back(fromRgb.planes());
    }
    // Both engines work from the same link, so their planes must agree bit for bit.
    EXPECT_EQ(results[0], results[1]);
}

}  // namespace
}  // namespace veldrina
