// The scaling conversion: bilinear sampling of converted rows, screening, packing into four
// planes, the row fetches, and the arguments it refuses or ignores.
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "image_builder.h"
#include "link/chain_driver.h"
#include "screen/scaling_context.h"
#include "screen/scaling_rows.h"
#include "test_platform.h"
#include "transform/color_transform.h"
#include "veldrina/veldrina.h"

namespace {

constexpr uint8_t kSentinel = 0xA5;

// Four bytes per pixel: R, G, B and a fourth byte that must not be read (filled with 0xEE).
struct Bitmap {
    int32_t width;
    int32_t height;  // stored rows
    int32_t stride;
    std::vector<uint8_t> bytes;

    Bitmap(int32_t w, int32_t h, int32_t padding = 0)
        : width(w),
          height(h),
          stride(4 * w + padding),
          bytes(static_cast<size_t>(stride) * static_cast<size_t>(h), 0xEE) {}

    // Stored row y, pixel x.
    void Set(int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b) {
        uint8_t* p = &bytes[static_cast<size_t>(y) * static_cast<size_t>(stride) + 4u * x];
        p[0] = r;
        p[1] = g;
        p[2] = b;
    }
};

// A matrix set whose planes own their cells. Every plane starts as a 1 x 1 matrix of 128.
struct Matrices {
    std::array<std::vector<uint8_t>, 4> cells;
    ThresholdMatrixSet set{};

    Matrices(const Matrices&) = delete;
    Matrices& operator=(const Matrices&) = delete;
    explicit Matrices(uint8_t threshold = 128, uint32_t polarity = 1) {
        set.polarity = polarity;
        for (int p = 0; p < 4; ++p) {
            Plane(p, 1, 1, 0, 0, 1, {threshold});
        }
    }

    // Plane p: `height` rows of `stride` bytes taken from `values` (row-major).
    void Plane(int p, uint32_t width, uint32_t height, uint32_t xStart, uint32_t yStart,
               int32_t stride, std::vector<uint8_t> values) {
        cells[static_cast<size_t>(p)] = std::move(values);
        ThresholdPlane& plane = set.planes[p];
        plane.width = width;
        plane.height = height;
        plane.xStart = xStart;
        plane.yStart = yStart;
        plane.stride = stride;
        plane.reserved = 0xCCCCCCCCu;
        plane.base = cells[static_cast<size_t>(p)].data();
    }
};

// Four planes of dstHeight rows of (dstWidth + 7) / 8 bytes, then a guard, all sentinel-filled.
struct Planes {
    uint32_t width;
    uint32_t height;
    size_t rowBytes;
    size_t planeSize;
    std::vector<uint8_t> bytes;

    static constexpr size_t kGuard = 16;

    Planes(uint32_t w, uint32_t h)
        : width(w),
          height(h),
          rowBytes((w + 7) / 8),
          planeSize(rowBytes * h),
          bytes(4 * planeSize + kGuard, kSentinel) {}

    uint8_t* data() { return bytes.data(); }
    bool Dot(int p, uint32_t x, uint32_t y) const {
        return (bytes[p * planeSize + y * rowBytes + x / 8] & (0x80u >> (x % 8))) != 0;
    }
    const uint8_t* Row(int p, uint32_t y) const { return &bytes[p * planeSize + y * rowBytes]; }
    bool Untouched() const {
        for (uint8_t b : bytes) {
            if (b != kSentinel) {
                return false;
            }
        }
        return true;
    }
    bool GuardIntact() const {
        for (size_t i = 4 * planeSize; i < bytes.size(); ++i) {
            if (bytes[i] != kSentinel) {
                return false;
            }
        }
        return true;
    }
};

// A transform that converts "RGB " to "CMYK" by leaving the row as it is: one link from "RGB "
// to "CMYK", the chain switched off, no tone tables, black mode 0. So C, M, Y are the source's
// R, G, B and K is 0, and the pipeline reports success.
vtest::ImageSpec PassThroughSpec() {
    vtest::ImageSpec desc;
    desc.chainEnabled = 0;
    desc.blackMode = 0;
    vtest::LinkSpec link;
    desc.links.push_back(link);
    return desc;
}

struct Call {
    ColorTransform* transform;
    const Bitmap* bitmap;
    int32_t bitmapHeight;  // the argument: negative for a bitmap stored last row first
    uint32_t dstWidth;
    uint32_t dstHeight;
    uint32_t flags = 0;
};

uint32_t Convert(const Call& c, const Matrices& m, Planes* out) {
    return TranslateRGBBitmapToBinaryWithScaling(
        c.transform, c.bitmap->bytes.data(), 2, c.bitmap->width, c.bitmapHeight, c.bitmap->stride,
        out->data(), 4, &m.set, c.flags, c.dstWidth, c.dstHeight);
}

// The interpolated value of every output pixel and channel, [y][x][channel], read back from the
// dots: a value v is above exactly v of the uniform thresholds 0..254.
using Values = std::vector<std::vector<std::array<int, 4>>>;

Values ReadValues(const Call& c) {
    Values values(c.dstHeight, std::vector<std::array<int, 4>>(c.dstWidth, {0, 0, 0, 0}));
    for (int t = 0; t <= 254; ++t) {
        Matrices m(static_cast<uint8_t>(t));
        Planes out(c.dstWidth, c.dstHeight);
        Convert(c, m, &out);
        for (uint32_t y = 0; y < c.dstHeight; ++y) {
            for (uint32_t x = 0; x < c.dstWidth; ++x) {
                for (int p = 0; p < 4; ++p) {
                    values[y][x][static_cast<size_t>(p)] += out.Dot(p, x, y) ? 1 : 0;
                }
            }
        }
    }
    return values;
}

// ---- Sampling ---------------------------------------------------------------------------------

// One source line sampled onto `dst` output pixels: along a row, or (the same values stored as a
// column one pixel wide) down the rows. The line goes into R, so it is read back from C.
struct LineCase {
    const char* what;
    std::vector<uint8_t> line;
    uint32_t dst;
    std::vector<std::pair<uint32_t, int>> expected;  // (output index, value of R)
};

std::vector<LineCase> LineCases() {
    std::vector<uint8_t> edge(100, 0);  // 0 up to pixel 97, 255 at 98, 200 at the last
    edge[98] = 255;
    edge[99] = 200;
    return {
        {"4 onto 7: (0,0) (0,128) (1,0) (1,128) (2,0) (2,128) (3,0)",
         {0, 64, 128, 192},
         7,
         {{0, 0}, {1, 32}, {2, 64}, {3, 96}, {4, 128}, {5, 160}, {6, 192}}},
        {"7 onto 4: pixels 0, 2, 4, 6",
         {10, 20, 30, 40, 50, 60, 70},
         4,
         {{0, 10}, {1, 30}, {2, 50}, {3, 70}}},
        // Step 84: output 296 at 97 + 32/256, 297 at 97 + 116/256, 298 at 97 + 200/256; the
        // last output pixel takes source pixel 99 exactly.
        {"100 onto 300", edge, 300, {{295, 0}, {296, 31}, {297, 115}, {298, 199}, {299, 200}}},
        // Step 1: output 1 is at fraction 1 between 10 and 9; -1 x 1 >> 8 is -1.
        {"a decreasing pair rounds towards minus infinity",
         {10, 9},
         257,
         {{0, 10}, {1, 9}, {255, 9}, {256, 9}}},
        {"one output pixel takes the last source pixel", {5, 6, 7}, 1, {{0, 7}}},
        {"one source pixel gives every output pixel its value",
         {42},
         5,
         {{0, 42}, {1, 42}, {2, 42}, {3, 42}, {4, 42}}},
    };
}

class ScalingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        transform_ = vtest::MakeTransform(PassThroughSpec());
        ASSERT_NE(transform_, nullptr);
    }
    vtest::TransformPtr transform_;
};

TEST_F(ScalingTest, SamplesAlongTheRow) {
    for (const LineCase& c : LineCases()) {
        SCOPED_TRACE(c.what);
        const auto n = static_cast<int32_t>(c.line.size());
        Bitmap bitmap(n, 1);
        for (int32_t x = 0; x < n; ++x) {
            bitmap.Set(x, 0, c.line[static_cast<size_t>(x)], 0, 7);
        }
        const Values v = ReadValues({transform_.get(), &bitmap, 1, c.dst, 1});
        for (const auto& [x, value] : c.expected) {
            EXPECT_EQ(v[0][x][0], value) << "output pixel " << x;
        }
        for (uint32_t x = 0; x < c.dst; ++x) {  // the other channels keep their own values
            ASSERT_EQ(v[0][x][1], 0);
            ASSERT_EQ(v[0][x][2], 7);
            ASSERT_EQ(v[0][x][3], 0);
        }
    }
}

TEST_F(ScalingTest, SamplesDownTheRows) {
    for (const LineCase& c : LineCases()) {
        SCOPED_TRACE(c.what);
        const auto n = static_cast<int32_t>(c.line.size());
        Bitmap bitmap(1, n);
        for (int32_t y = 0; y < n; ++y) {
            bitmap.Set(0, y, c.line[static_cast<size_t>(y)], 0, 0);
        }
        const Values v = ReadValues({transform_.get(), &bitmap, n, 1, c.dst});
        for (const auto& [y, value] : c.expected) {
            EXPECT_EQ(v[y][0][0], value) << "output row " << y;
        }
    }
}

// 2 x 2 onto 3 x 3: step 128 on both axes. With C corners A = 0, A' = 100, B = 200, B' = 50,
// the centre is top 50, bottom 200 + (-150 x 128 >> 8) = 125, value 50 + (75 x 128 >> 8) = 87.
TEST_F(ScalingTest, BlendsFourNeighboursRowsAfterColumns) {
    Bitmap bitmap(2, 2);
    bitmap.Set(0, 0, 0, 255, 9);
    bitmap.Set(1, 0, 100, 0, 9);
    bitmap.Set(0, 1, 200, 0, 9);
    bitmap.Set(1, 1, 50, 1, 9);
    const Values v = ReadValues({transform_.get(), &bitmap, 2, 3, 3});
    const int c[3][3] = {{0, 50, 100}, {100, 87, 75}, {200, 125, 50}};
    // M: 255 0 / 0 1. Row 1: (255 + 0) / 2 = 127 at the left; the centre blends top 127 and
    // bottom 0 to 63; the right column is 0 + (1 x 128 >> 8) = 0.
    const int m[3][3] = {{255, 127, 0}, {127, 63, 0}, {0, 0, 1}};
    for (uint32_t y = 0; y < 3; ++y) {
        for (uint32_t x = 0; x < 3; ++x) {
            SCOPED_TRACE(::testing::Message() << "pixel " << x << ", " << y);
            EXPECT_EQ(v[y][x][0], c[y][x]);
            EXPECT_EQ(v[y][x][1], m[y][x]);
            EXPECT_EQ(v[y][x][2], 9);
        }
    }
}

// Stored last row first: the stored row abs(height) - 1 is source row 0.
TEST_F(ScalingTest, NegativeHeightReadsTheLastStoredRowFirst) {
    Bitmap bitmap(1, 3, 12);  // rows padded beyond the pixel
    bitmap.Set(0, 0, 10, 0, 0);
    bitmap.Set(0, 1, 20, 0, 0);
    bitmap.Set(0, 2, 30, 0, 0);
    const Values up = ReadValues({transform_.get(), &bitmap, -3, 1, 3});
    EXPECT_EQ(up[0][0][0], 30);
    EXPECT_EQ(up[1][0][0], 20);
    EXPECT_EQ(up[2][0][0], 10);
    // Onto 5 rows the halves between stored rows 2, 1 and 0 appear in that order.
    const Values five = ReadValues({transform_.get(), &bitmap, -3, 1, 5});
    const int expected[5] = {30, 25, 20, 15, 10};
    for (uint32_t y = 0; y < 5; ++y) {
        EXPECT_EQ(five[y][0][0], expected[y]) << "output row " << y;
    }
}

// ---- Screening and packing --------------------------------------------------------------------

TEST_F(ScalingTest, DotWhereTheValueIsAboveTheThresholdWhateverThePolarity) {
    Bitmap bitmap(8, 1);
    for (int32_t x = 0; x < 8; ++x) {
        const auto v = static_cast<uint8_t>(97 + x);  // 97 .. 104
        bitmap.Set(x, 0, v, v, v);
    }
    for (uint32_t polarity : {0u, 1u, 2u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(::testing::Message() << "polarity " << polarity);
        Matrices m(100, polarity);
        Planes out(8, 1);
        EXPECT_EQ(Convert({transform_.get(), &bitmap, 1, 8, 1}, m, &out), 1u);
        // 101..104 are above 100; 100 itself is not.
        EXPECT_EQ(out.Row(0, 0)[0], 0x0F);
        EXPECT_EQ(out.Row(1, 0)[0], 0x0F);
        EXPECT_EQ(out.Row(2, 0)[0], 0x0F);
        EXPECT_EQ(out.Row(3, 0)[0], 0x00);  // K is 0: never above a threshold
        EXPECT_TRUE(out.GuardIntact());
    }
}

// dstWidth 10: two bytes per plane row, planes 4 bytes apart, the six bits after pixel 9 zero.
TEST_F(ScalingTest, WritesWholeBytesOfFourConsecutivePlanes) {
    Bitmap bitmap(10, 2);
    for (int32_t y = 0; y < 2; ++y) {
        for (int32_t x = 0; x < 10; ++x) {
            bitmap.Set(x, y, 255, x == 9 ? 255 : 0, x == 0 && y == 1 ? 255 : 0);
        }
    }
    Matrices m(0);
    Planes out(10, 2);
    ASSERT_EQ(Convert({transform_.get(), &bitmap, 2, 10, 2}, m, &out), 1u);
    const std::vector<uint8_t> expected = {
        0xFF, 0xC0, 0xFF, 0xC0,  // C: every pixel
        0x00, 0x40, 0x00, 0x40,  // M: pixel 9
        0x00, 0x00, 0x80, 0x00,  // Y: pixel 0 of row 1
        0x00, 0x00, 0x00, 0x00,  // K: none, written all the same
    };
    EXPECT_EQ(std::vector<uint8_t>(out.bytes.begin(), out.bytes.begin() + 16), expected);
    EXPECT_TRUE(out.GuardIntact());
}

// The matrices tile the output: the column restarts at xStart on every row and wraps at the
// width; the matrix row starts at yStart and wraps to row 0. Each plane has one cell of 0 (the
// others 255, padding cells 0 that must never be read) and the value 100 everywhere, so a dot
// marks where that cell was used.
TEST_F(ScalingTest, TilesEachPlanesMatrixFromItsOrigin) {
    Bitmap bitmap(5, 3);
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 5; ++x) {
            bitmap.Set(x, y, 100, 100, 100);
        }
    }
    Matrices m;
    // C: 3 x 2, origin (1, 1), stride 5; the cell (0, 1) is 0.
    m.Plane(0, 3, 2, 1, 1, 5, {255, 255, 255, 0, 0, /**/ 0, 255, 255, 0, 0});
    // M: 2 x 3, origin (0, 2); the cell (1, 0) is 0.
    m.Plane(1, 2, 3, 0, 2, 2, {255, 0, 255, 255, 255, 255});
    // Y: 1 x 1 of 99.
    m.Plane(2, 1, 1, 0, 0, 1, {99});
    Planes out(5, 3);
    ASSERT_EQ(Convert({transform_.get(), &bitmap, 3, 5, 3}, m, &out), 1u);
    // C rows use matrix rows 1, 0, 1: columns 1 + i wrap to 0 at i = 2.
    EXPECT_EQ(out.Row(0, 0)[0], 0x20);
    EXPECT_EQ(out.Row(0, 1)[0], 0x00);
    EXPECT_EQ(out.Row(0, 2)[0], 0x20);
    // M rows use matrix rows 2, 0, 1: odd columns on the second row only.
    EXPECT_EQ(out.Row(1, 0)[0], 0x00);
    EXPECT_EQ(out.Row(1, 1)[0], 0x50);
    EXPECT_EQ(out.Row(1, 2)[0], 0x00);
    for (uint32_t y = 0; y < 3; ++y) {
        EXPECT_EQ(out.Row(2, y)[0], 0xF8);
    }
}

// A negative stride: row y lies at base - y x 4, so the rows are stored below base. The rows are
// counted, so the cursor wraps after the last one and never reads past the buffer (which holds
// exactly the two rows).
TEST_F(ScalingTest, NegativeMatrixStrideTilesTheRowsBelowBase) {
    Bitmap bitmap(4, 3);
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 4; ++x) {
            bitmap.Set(x, y, 100, 0, 0);
        }
    }
    Matrices m;
    m.Plane(0, 4, 2, 0, 1, -4, {0, 255, 255, 255, /* row 0 */ 255, 255, 255, 0});
    m.set.planes[0].base = m.cells[0].data() + 4;  // row 0; row 1 is the first four bytes
    Planes out(4, 3);
    ASSERT_EQ(Convert({transform_.get(), &bitmap, 3, 4, 3}, m, &out), 1u);
    EXPECT_EQ(out.Row(0, 0)[0], 0x80);  // matrix row 1
    EXPECT_EQ(out.Row(0, 1)[0], 0x10);  // row 0
    EXPECT_EQ(out.Row(0, 2)[0], 0x80);  // row 1 again
}

// ---- Flags, results and what is left alone ----------------------------------------------------

TEST_F(ScalingTest, FlagOneGoesToThePipelineAndOtherBitsAreIgnored) {
    Bitmap bitmap(3, 2);
    for (int32_t x = 0; x < 3; ++x) {
        bitmap.Set(x, 0, static_cast<uint8_t>(100 * x), 30, 200);
        bitmap.Set(x, 1, 50, static_cast<uint8_t>(120 * x), 0);
    }
    Matrices m(60);
    Planes reference(6, 4);
    ASSERT_EQ(Convert({transform_.get(), &bitmap, 2, 6, 4, 0}, m, &reference), 1u);
    ASSERT_FALSE(reference.Untouched());
    for (uint32_t flags : {0x02u, 0x08u, 0xFFFFFFF8u | 0x02u}) {
        Planes out(6, 4);
        EXPECT_EQ(Convert({transform_.get(), &bitmap, 2, 6, 4, flags}, m, &out), 1u) << flags;
        EXPECT_EQ(out.bytes, reference.bytes) << flags;
    }
    // As "already matched", a black mode 0 transform has no stage for "CMYK": the pipeline
    // fails and leaves the rows as read, and every output row is still written.
    Planes out(6, 4);
    EXPECT_EQ(Convert({transform_.get(), &bitmap, 2, 6, 4, 0x01}, m, &out), 0u);
    EXPECT_EQ(out.bytes, reference.bytes);
}

struct Arguments {
    ColorTransform* transform;
    const uint8_t* bits;
    int32_t layout = 2;
    int32_t width = 4;
    int32_t height = 3;
    int32_t stride = 16;
    uint8_t* out = nullptr;
    const ThresholdMatrixSet* matrixSet = nullptr;
    uint32_t flags = 0;
    uint32_t dstWidth = 8;
    uint32_t dstHeight = 6;

    uint32_t Call() const {
        return TranslateRGBBitmapToBinaryWithScaling(transform, bits, layout, width, height, stride,
                                                     out, 4, matrixSet, flags, dstWidth, dstHeight);
    }
};

// Every refusal returns 0 before anything is written: not the output, not the transform's
// chain-driver slot or scratch rows. Each runs as given, with layout 1, and with flag 0x04, which
// would otherwise return 1: the refusals come first.
TEST_F(ScalingTest, RefusesBadArgumentsBeforeWritingAnything) {
    Bitmap bitmap(4, 3);
    Matrices m;
    using Change = void (*)(Arguments*, Matrices*);
    struct Case {
        const char* what;
        Change change;
    };
    const Case cases[] = {
        {"width 0", [](Arguments* a, Matrices*) { a->width = 0; }},
        {"width -1", [](Arguments* a, Matrices*) { a->width = -1; }},
        {"height 0", [](Arguments* a, Matrices*) { a->height = 0; }},
        {"no bits", [](Arguments* a, Matrices*) { a->bits = nullptr; }},
        {"no output", [](Arguments* a, Matrices*) { a->out = nullptr; }},
        {"no matrix set", [](Arguments* a, Matrices*) { a->matrixSet = nullptr; }},
        {"xStart = width in plane 2",
         [](Arguments*, Matrices* mm) {
             mm->set.planes[2].width = 3;
             mm->set.planes[2].xStart = 3;
         }},
        {"yStart = height in plane 3",
         [](Arguments*, Matrices* mm) { mm->set.planes[3].yStart = 1; }},
        {"dstWidth 0", [](Arguments* a, Matrices*) { a->dstWidth = 0; }},
        {"dstHeight 0", [](Arguments* a, Matrices*) { a->dstHeight = 0; }},
        {"no transform", [](Arguments* a, Matrices*) { a->transform = nullptr; }},
        // Sizes beyond the row loop's 32-bit fixed point.
        {"2^31 - 1 rows onto 2",
         [](Arguments* a, Matrices*) {
             a->height = INT32_MAX;
             a->dstHeight = 2;
         }},
        {"rows whose last position passes 2^31",
         [](Arguments* a, Matrices*) {
             a->height = 4095 * 4094 + 1;
             a->stride = 0;
             a->dstHeight = 4095;
         }},
        {"2^23 output columns", [](Arguments* a, Matrices*) { a->dstWidth = 1u << 23; }},
        {"2^32 - 1 output rows", [](Arguments* a, Matrices*) { a->dstHeight = 0xFFFFFFFFu; }},
        {"2^31 - 1 source columns onto 2",
         [](Arguments* a, Matrices*) {
             a->width = INT32_MAX;
             a->dstWidth = 2;
         }},
        // abs(-2^31) and the row step -(-2^31) have no 32-bit value.
        {"height -2^31",
         [](Arguments* a, Matrices*) {
             a->height = INT32_MIN;
             a->stride = 0;
             a->dstHeight = 1;
         }},
        {"stride -2^31 stored last row first",
         [](Arguments* a, Matrices*) {
             a->height = -1;
             a->stride = INT32_MIN;
         }},
    };
    for (const Case& c : cases) {
        for (int variant = 0; variant < 3; ++variant) {
            SCOPED_TRACE(::testing::Message() << c.what << ", variant " << variant);
            Matrices mm;
            Planes out(8, 6);
            Arguments a{transform_.get(), bitmap.bytes.data()};
            a.out = out.data();
            a.matrixSet = &mm.set;
            a.layout = variant == 1 ? 1 : 2;
            a.flags = variant == 2 ? 0x04 : 0;
            c.change(&a, &mm);
            transform_->chainDriver = nullptr;
            std::memset(transform_->scratchRow1, kSentinel, 2 * veldrina::kScratchRowBytes);
            vtest::AllocationScope scope;
            EXPECT_EQ(a.Call(), 0u);
            EXPECT_TRUE(out.Untouched());
            EXPECT_EQ(transform_->chainDriver, nullptr);
            EXPECT_EQ(transform_->scratchRow1[0], kSentinel);
            EXPECT_EQ(transform_->scratchRow2[0], kSentinel);
            EXPECT_TRUE(vtest::Allocations().empty());
        }
    }
}

// An unsupported layout, a source wider than the scratch rows and flag 0x04 return 1 and leave
// the output, the driver slot and the scratch rows alone. 4801 pixels allocate nothing either.
TEST_F(ScalingTest, ReturnsOneWithNothingWrittenWhenThereIsNothingToDo) {
    Bitmap wide(4801, 1);
    Bitmap narrow(4, 3);
    Matrices m;
    struct Case {
        const char* what;
        int32_t layout;
        const Bitmap* bitmap;
        uint32_t flags;
    };
    const Case cases[] = {
        {"layout 1", 1, &narrow, 0},     {"layout 3", 3, &narrow, 0},
        {"layout 0", 0, &narrow, 0},     {"4801 pixels", 2, &wide, 0},
        {"flag 0x04", 2, &narrow, 0x04}, {"flag 0x04 with 0x01", 2, &narrow, 0x05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Planes out(9, 2);
        transform_->chainDriver = nullptr;
        std::memset(transform_->scratchRow1, kSentinel, 2 * veldrina::kScratchRowBytes);
        vtest::AllocationScope scope;
        EXPECT_EQ(TranslateRGBBitmapToBinaryWithScaling(
                      transform_.get(), c.bitmap->bytes.data(), c.layout, c.bitmap->width,
                      c.bitmap->height, c.bitmap->stride, out.data(), 4, &m.set, c.flags, 9, 2),
                  1u);
        EXPECT_TRUE(out.Untouched());
        EXPECT_EQ(transform_->chainDriver, nullptr);
        EXPECT_EQ(transform_->scratchRow1[0], kSentinel);
        EXPECT_EQ(transform_->scratchRow2[0], kSentinel);
        EXPECT_TRUE(vtest::Allocations().empty());
    }
}

// 4800 pixels fit the transform's scratch rows: converted, with no allocation.
TEST_F(ScalingTest, ConvertsRowsOfTheScratchWidthWithoutAllocating) {
    Bitmap bitmap(4800, 2);
    for (int32_t x = 0; x < 4800; ++x) {
        bitmap.Set(x, 0, 200, 0, 0);
        bitmap.Set(x, 1, 200, 0, 0);
    }
    bitmap.Set(4799, 1, 0, 0, 0);
    Matrices m(100);
    Planes out(9, 3);
    vtest::AllocationScope scope;
    EXPECT_EQ(Convert({transform_.get(), &bitmap, 2, 9, 3}, m, &out), 1u);
    EXPECT_TRUE(vtest::Allocations().empty());
    EXPECT_NE(transform_->chainDriver, nullptr);
    // Every pixel is 200 but the last one of the last row, which is source pixel (4799, 1).
    EXPECT_EQ(out.Row(0, 0)[0], 0xFF);
    EXPECT_EQ(out.Row(0, 0)[1], 0x80);
    EXPECT_EQ(out.Row(0, 1)[0], 0xFF);
    EXPECT_EQ(out.Row(0, 1)[1], 0x00);  // halfway between 200 and 0: 100, not above 100
    EXPECT_EQ(out.Row(0, 2)[0], 0xFF);
    EXPECT_EQ(out.Row(0, 2)[1], 0x00);
}

// The same width through either engine's chain: the rows are converted by the link (here one
// that maps every colour to C 200, K 90) before they are sampled, and nothing is allocated.
TEST(ScalingChainTest, ConvertsThroughEitherEngineWithoutAllocating) {
    for (uint32_t engineFlag : {0u, 1u}) {
        SCOPED_TRACE(::testing::Message() << "engine flag " << engineFlag);
        vtest::ImageSpec desc;
        desc.engineFlag = engineFlag;
        vtest::LinkSpec link;
        link.lut = vtest::MakeGrid(17, 3, 1, [](const int*, int c) -> uint16_t {
            return c == 0 ? 200 : c == 3 ? 90 : 0;
        });
        link.cache.assign(40, 1);  // engine B's lone-link cache, keys that never occur
        desc.links.push_back(link);
        vtest::TransformPtr transform = vtest::MakeTransform(desc);
        ASSERT_NE(transform, nullptr);

        Bitmap bitmap(4800, 2);
        for (int32_t x = 0; x < 4800; ++x) {
            bitmap.Set(x, 0, static_cast<uint8_t>(x), 40, 0);
            bitmap.Set(x, 1, 255, static_cast<uint8_t>(x >> 4), 9);
        }
        Matrices m(100);
        m.Plane(3, 1, 1, 0, 0, 1, {89});
        Planes out(9, 3);
        vtest::AllocationScope scope;
        EXPECT_EQ(Convert({transform.get(), &bitmap, 2, 9, 3}, m, &out), 1u);
        EXPECT_TRUE(vtest::Allocations().empty());
        EXPECT_EQ(transform->chainDriver, engineFlag != 0 ? veldrina::TranslateLinkChainDlut
                                                          : veldrina::TranslateLinkChain);
        for (uint32_t y = 0; y < 3; ++y) {
            for (int p = 0; p < 4; ++p) {
                const bool dots = p == 0 || p == 3;
                EXPECT_EQ(out.Row(p, y)[0], dots ? 0xFF : 0x00) << "plane " << p << " row " << y;
                EXPECT_EQ(out.Row(p, y)[1], dots ? 0x80 : 0x00) << "plane " << p << " row " << y;
            }
        }
    }
}

// The largest row steps that fit: 2^23 - 1 source rows (stride 0: one stored row) onto 4095
// output rows, 2049 source rows per output row.
TEST_F(ScalingTest, TakesTheLargestRowStepsThatFit) {
    Bitmap bitmap(1, 1);
    bitmap.Set(0, 0, 255, 0, 0);
    Matrices m(0);
    Planes out(1, 4095);
    const uint32_t result = TranslateRGBBitmapToBinaryWithScaling(
        transform_.get(), bitmap.bytes.data(), 2, 1, 4094 * 2049 + 1, 0, out.data(), 4, &m.set, 0,
        1, 4095);
    EXPECT_EQ(result, 1u);
    for (uint32_t y = 0; y < 4095; ++y) {
        ASSERT_EQ(out.Row(0, y)[0], 0x80) << y;
        ASSERT_EQ(out.Row(1, y)[0], 0x00) << y;
    }
    EXPECT_TRUE(out.GuardIntact());
}

// ---- The row loop's fetches -------------------------------------------------------------------

// A chain driver that records which source row each conversion was given (the row number is in
// byte 0 of its pixels), and fails for one chosen row.
struct FetchLog {
    std::vector<int> rows;
    std::vector<int32_t> pixelCounts;
    int failRow = -1;
};
FetchLog* gFetches = nullptr;

int32_t RecordingDriver(veldrina::CustomLink*, int32_t, uint8_t* pixels, int32_t pixelCount) {
    gFetches->rows.push_back(pixels[0]);
    gFetches->pixelCounts.push_back(pixelCount);
    return pixels[0] == gFetches->failRow ? -1 : pixelCount;
}

class ScaleRowsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        vtest::ImageSpec desc = PassThroughSpec();
        desc.chainEnabled = 1;
        transform_ = vtest::MakeTransform(desc);
        ASSERT_NE(transform_, nullptr);
        gFetches = &log_;
    }
    void TearDown() override { gFetches = nullptr; }

    // Source rows numbered 0, 1, 2, ... in R, run through the loop with the recording driver.
    int32_t Run(int32_t srcHeight, uint32_t dstHeight, Planes* out) {
        bitmap_ = Bitmap(3, srcHeight);
        for (int32_t y = 0; y < srcHeight; ++y) {
            for (int32_t x = 0; x < 3; ++x) {
                bitmap_.Set(x, y, static_cast<uint8_t>(y), 0, 0);
            }
        }
        veldrina::ScaleContext context;
        EXPECT_TRUE(veldrina::SetUpScaleContext(&context, transform_.get(), bitmap_.bytes.data(), 3,
                                                srcHeight, bitmap_.stride, out->data(),
                                                &matrices_.set, 0, out->width, dstHeight));
        context.upperRow = transform_->scratchRow1;
        context.lowerRow = transform_->scratchRow2;
        transform_->chainDriver = RecordingDriver;
        return veldrina::RunScaleRows(&context, veldrina::ScaleRow);
    }

    vtest::TransformPtr transform_;
    Matrices matrices_;
    Bitmap bitmap_{1, 1};
    FetchLog log_;
};

TEST_F(ScaleRowsTest, FetchesOnlyTheRowsTheOutputNeeds) {
    struct Case {
        int32_t src;
        uint32_t dst;
        std::vector<int> fetched;
    };
    const Case cases[] = {
        // Step 1024: output rows on source rows 0, 4 and (the last) 8; 2, 3, 6, 7 never read.
        {9, 3, {0, 1, 4, 5, 8}},
        // Step 128: moving on by one row swaps the buffers and fetches the new lower row only;
        // the last output row fetches the last source row for itself.
        {4, 7, {0, 1, 2, 3, 3}},
        {7, 4, {0, 1, 2, 3, 4, 5, 6}},
        // A source one row high is fetched once and serves every output row.
        {1, 5, {0}},
        // One output row: the last source row.
        {5, 1, {0, 1, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.src << " rows onto " << c.dst);
        log_ = FetchLog{};
        Planes out(3, c.dst);
        EXPECT_EQ(Run(c.src, c.dst, &out), 1);
        EXPECT_EQ(log_.rows, c.fetched);
        for (int32_t count : log_.pixelCounts) {
            EXPECT_EQ(count, 3);
        }
        EXPECT_TRUE(out.GuardIntact());
    }
}

// Only the first source row's result is the call's; every output row is written regardless.
TEST_F(ScaleRowsTest, TheFirstRowsResultDecides) {
    for (int failRow : {0, 1, 3}) {
        SCOPED_TRACE(::testing::Message() << "failing row " << failRow);
        log_ = FetchLog{};
        log_.failRow = failRow;
        Planes out(3, 7);
        EXPECT_EQ(Run(4, 7, &out), failRow == 0 ? 0 : 1);
        for (size_t i = 0; i < 4 * out.planeSize; ++i) {
            ASSERT_NE(out.bytes[i], kSentinel) << "byte " << i;
        }
    }
}

}  // namespace
