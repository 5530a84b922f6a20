// TranslateRGBBitmapToBinary (and its cache twin): geometry, layouts, row-width paths, flags,
// polarity, results, allocations and what a rejected call leaves unwritten.
//
// Most transforms here have their chain switched off, so a row's conversion is a tone table
// that maps every level but 0 and 255 to 255 - x, and the whole output can be predicted from the
// definition of the formats; the tests with a real chain compare with the internal stages run by
// hand.
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "common/color_space.h"
#include "image_builder.h"
#include "link/chain_driver.h"
#include "platform/memory.h"
#include "screen/plane_packers.h"
#include "screen/screening.h"
#include "test_platform.h"
#include "transform/translate_row.h"
#include "veldrina/veldrina.h"

namespace {

using veldrina::kSpaceCmy;
using veldrina::kSpaceCmyk;
using veldrina::kSpaceRgb;
using Bytes = std::vector<uint8_t>;

constexpr uint8_t kSentinel = 0xC3;
constexpr uint32_t kNoConversion = 0x04;
constexpr uint32_t kInverted = 0x02;
constexpr uint32_t kAlreadyMatched = 0x01;

// Because 0 and 255 map to themselves, pure black and pure white pixels come out the same whether
// or not they pass through the table, while 10 becomes 245 and 245 becomes 10.
uint8_t Negative(uint8_t v) {
    return v == 0 || v == 255 ? v : static_cast<uint8_t>(255 - v);
}

vtest::TransformPtr MakeChainOff(uint32_t last, uint32_t blackMode, bool tone) {
    vtest::ImageSpec desc;
    // With the chain off and the tone table on, the conversion comes down to Negative() per
    // channel, which Predict() can repeat without the library.
    desc.chainEnabled = 0;
    desc.blackMode = blackMode;
    vtest::LinkSpec link;
    link.inputSpace = kSpaceRgb;
    link.outputSpace = last;
    desc.links.push_back(link);
    if (tone) {
        desc.toneEnableA = 1;
        for (int i = 0; i < 256; ++i) {
            desc.toneTableA[static_cast<size_t>(i)] = Negative(static_cast<uint8_t>(i));
        }
    }
    return vtest::MakeTransform(desc);
}

// Four matrices owned with their set; cell (x, y) of plane p is cells[p][y * w + x].
struct Matrices {
    // The planes hold raw pointers into `cells`. Moving a Matrices keeps them valid because the
    // vectors hand over their buffers. A copy's planes still point at the cells of the object it
    // was copied from, which must therefore outlive the copy.
    ThresholdMatrixSet set{};
    std::array<Bytes, 4> cells;

    // A 1 x 1 matrix per plane makes a dot depend on the channel value alone. With threshold 127
    // and a nonzero polarity, values from 128 up get a dot.
    static Matrices Fixed(uint8_t threshold, uint32_t polarity) {
        Matrices m;
        m.set.polarity = polarity;
        for (int p = 0; p < 4; ++p) {
            m.cells[p] = {threshold};
            m.set.planes[p] = {1, 1, 0, 0, 1, 0, m.cells[p].data()};
        }
        return m;
    }
    static Matrices Random(uint32_t seed, uint32_t polarity) {
        std::mt19937 rng(seed);
        Matrices m;
        m.set.polarity = polarity;
        for (int p = 0; p < 4; ++p) {
            // Sizes of 1 to 7 by 1 to 5, drawn per plane, let the four planes wrap at different
            // columns and rows. The start offsets are taken modulo the size because the call
            // rejects an offset equal to it.
            const uint32_t w = 1 + rng() % 7;
            const uint32_t h = 1 + rng() % 5;
            m.cells[p].resize(w * h);
            for (auto& v : m.cells[p]) {
                v = static_cast<uint8_t>(rng());
            }
            m.set.planes[p] = {w,
                               h,
                               static_cast<uint32_t>(rng() % w),
                               static_cast<uint32_t>(rng() % h),
                               static_cast<int32_t>(w),
                               0,
                               m.cells[p].data()};
        }
        return m;
    }
    // Looks the cell up afresh from the output column and row instead of carrying a cursor. With t
    // = 100 and v = 150, polarity 0 gives no dot (150 > 155 fails) and a nonzero polarity gives
    // one (150 > 100).
    bool Dot(int p, uint32_t column, uint32_t row, uint8_t v) const {
        const ThresholdPlane& plane = set.planes[p];
        const uint32_t x = (plane.xStart + column) % plane.width;
        const uint32_t y = (plane.yStart + row) % plane.height;
        const int t = cells[p][y * plane.width + x];
        return set.polarity == 0 ? v > 255 - t : v > t;
    }
};

// A source bitmap with random pixels and sentinel padding.
struct Source {
    int32_t layout, width, rows, stride;
    Bytes bytes;
    Source(int32_t l, int32_t w, int32_t r, int32_t padding, uint32_t seed)
        : layout(l), width(w), rows(r), stride(w * (l == 1 ? 3 : 4) + padding) {
        // The whole buffer gets the sentinel first and the pixels are drawn over it, so a call
        // that writes into the padding shows up when the source is compared.
        bytes.assign(static_cast<size_t>(stride) * static_cast<size_t>(r), kSentinel);
        std::mt19937 rng(seed);
        for (int32_t y = 0; y < r; ++y) {
            for (int32_t i = 0; i < w * (l == 1 ? 3 : 4); ++i) {
                bytes[static_cast<size_t>(y * stride + i)] = static_cast<uint8_t>(rng());
            }
        }
    }
    const uint8_t* Pixel(int32_t storedRow, int32_t i) const {
        return &bytes[static_cast<size_t>(storedRow * stride + i * (layout == 1 ? 3 : 4))];
    }
};

struct Call {
    int32_t height;  // negative: rows stored last first
    // 1 puts two pixels of four bits into a byte; 4 writes four one-bit planes, each holding all
    // its rows before the next plane starts.
    int32_t kind;
    uint32_t flags;
};

// Per plane for kind 4, for the whole row for kind 1. Width 10 takes 5 bytes packed and 2 bytes
// per plane; a partly used last byte counts in full.
int64_t BytesPerRow(int32_t kind, int32_t width) {
    return kind == 1 ? (int64_t{width} + 1) / 2 : (int64_t{width} + 7) / 8;
}

size_t OutputBytes(int32_t kind, int32_t width, int32_t rows) {
    return static_cast<size_t>(BytesPerRow(kind, width) * rows * (kind == 4 ? 4 : 1));
}

// The output and result that the definition gives for a chain-off transform with the negative
// tone table (conversion on) or any transform (conversion off), and the source as the call must
// leave it.
struct Prediction {
    Bytes out;
    uint32_t result;
    Bytes source;
};

// Works from the source as it was before the call, so it must run before RunBinary(), which may
// overwrite the source.
Prediction Predict(const Source& src, const Matrices& m, const Call& call) {
    const int32_t n = src.rows;
    const int32_t w = src.width;
    // Layout 2 already has four bytes per pixel, and its rows wider than 4800 are worked on inside
    // the caller's bitmap. That has two visible effects: the fourth byte is screened as K instead
    // of a zero, and the dot bytes replace the pixels in the source.
    const bool inPlace = w > 4800 && src.layout == 2;
    const int64_t bpr = BytesPerRow(call.kind, w);
    const size_t planeSize = static_cast<size_t>(bpr * n);
    // Eight bytes past the real output keep the sentinel, so a write just past the end fails the
    // comparison.
    Prediction p{Bytes(OutputBytes(call.kind, w, n) + 8, kSentinel), 0, src.bytes};
    Bytes& out = p.out;
    uint32_t ink = 0;  // result bits
    for (int32_t r = 0; r < n; ++r) {
        // A negative height takes output row 0 from the last stored row. The matrix row still
        // follows the output row `r`, not the stored one.
        const int32_t stored = call.height > 0 ? r : n - 1 - r;
        uint8_t* row = &out[static_cast<size_t>(r * bpr)];
        for (int64_t b = 0; b < bpr; ++b) {
            for (int plane = 0; plane < (call.kind == 4 ? 4 : 1); ++plane) {
                // Clearing the row first leaves the unused bits of its last byte at 0 when the
                // width doesn't fill it.
                row[plane * planeSize + static_cast<size_t>(b)] = 0;
            }
        }
        for (int32_t i = 0; i < w; ++i) {
            const uint8_t* s = src.Pixel(stored, i);
            const uint8_t* rgb = s + (src.layout == 3 ? 1 : 0);
            uint8_t px[4] = {rgb[0], rgb[1], rgb[2], inPlace ? s[3] : uint8_t{0}};
            const bool bw = (px[0] == 0 && px[1] == 0 && px[2] == 0) ||
                            (px[0] == 255 && px[1] == 255 && px[2] == 255);
            if ((call.flags & kNoConversion) == 0 && !bw) {
                // K is left out: the fourth byte goes to the screener unconverted.
                for (int c = 0; c < 3; ++c) {
                    px[c] = Negative(px[c]);
                }
            }
            for (int c = 0; c < 4; ++c) {
                const bool dot =
                    m.Dot(c, static_cast<uint32_t>(i), static_cast<uint32_t>(r), px[c]);
                if (inPlace) {
                    p.source[static_cast<size_t>(stored * src.stride + 4 * i + c)] =
                        dot ? 0xFF : 0x00;
                }
                if (!dot) {
                    continue;
                }
                // Bit 0 of the result means success, so C to K take the next four bits: 2, 4, 8
                // and 16.
                ink |= 2u << c;
                if (call.kind == 4) {
                    row[c * planeSize + static_cast<size_t>(i / 8)] |=
                        static_cast<uint8_t>(0x80 >> (i % 8));
                } else {
                    // The even pixel takes the high nibble, with C on top: Y of pixel 1 is 0x80 >>
                    // 6 = 0x02.
                    row[i / 2] |= static_cast<uint8_t>(0x80 >> (c + 4 * (i % 2)));
                }
            }
        }
    }
    // Inverting last also turns the unused bits of a row's final byte into 1, and leaves `ink`
    // counting dots rather than set bits. The bound keeps the eight guard bytes out.
    if ((call.flags & kInverted) != 0) {
        for (size_t k = 0; k + 8 < out.size(); ++k) {
            out[k] = static_cast<uint8_t>(~out[k]);
        }
    }
    p.result = 1 | ink;
    return p;
}

uint32_t RunBinary(ColorTransform* t, Source& src, const Call& call, const Matrices& m,
                   Bytes& out) {
    out.assign(OutputBytes(call.kind, src.width, src.rows) + 8, kSentinel);
    // A negative height names the stored rows from the last one, which `bits` still points at.
    return TranslateRGBBitmapToBinary(t, src.bytes.data(), src.layout, src.width, call.height,
                                      src.stride, out.data(), call.kind, &m.set, call.flags);
}

TEST(TranslateRGBBitmapToBinary, EveryLoopVariantMatchesTheDefinition) {
    vtest::TransformPtr t = MakeChainOff(kSpaceCmyk, 0, true);
    ASSERT_TRUE(t);
    int variant = 0;
    for (int32_t layout : {1, 2, 3}) {
        // 10 leaves two pixels in the last byte of a plane and 4801 leaves one. 4801 is also the
        // first width past the 4800 limit, where the row handling changes.
        for (int32_t width : {10, 4801}) {
            for (uint32_t conversion : {0u, kNoConversion}) {
                // 7 checks that a nonzero polarity other than 1 behaves like 1.
                for (uint32_t polarity : {0u, 1u, 7u}) {
                    // Narrow rows run every output form; wide ones one each, in turn.
                    for (int form = 0; form < 8; ++form) {
                        // Each layout has six wide variants in a row, so it sees six of the eight
                        // forms: layout 1 has variants 6 to 11 and runs forms 6, 7, 0, 1, 2 and 3.
                        if (width > 4800 && form != variant % 8) {
                            continue;
                        }
                        const int32_t rows = width > 4800 ? 2 : 5;
                        // Bit 0 of `form` picks the kind, bit 1 the inverted flag and bit 2 the
                        // row order.
                        const Call call{(form & 4) ? -rows : rows, (form & 1) ? 4 : 1,
                                        conversion | ((form & 2) ? kInverted : 0u)};
                        const Matrices m =
                            Matrices::Random(static_cast<uint32_t>(variant), polarity);
                        Source src(layout, width, rows, 3, static_cast<uint32_t>(variant + form));
                        const Prediction want = Predict(src, m, call);
                        Bytes out;
                        const uint32_t result = RunBinary(t.get(), src, call, m, out);
                        const auto what = ::testing::Message()
                                          << "layout " << layout << " width " << width << " flags "
                                          << call.flags << " polarity " << polarity << " height "
                                          << call.height << " kind " << call.kind;
                        ASSERT_EQ(result, want.result) << what;
                        ASSERT_EQ(out, want.out) << what;
                        // For wide rows of layout 2 the expected source holds dot bytes; in the
                        // other cases it must be unchanged. The padding must survive in both.
                        ASSERT_EQ(src.bytes, want.source) << what;
                    }
                    ++variant;
                }
            }
        }
    }
}

TEST(TranslateRGBBitmapToBinary, PlanarRowsAndPlanesLieWhereTheGeometrySays) {
    // Width 10, 3 rows: 2 bytes per row, planes 6 bytes apart, Y of row 1 at byte 14.
    vtest::TransformPtr t = MakeChainOff(kSpaceCmyk, 0, false);
    ASSERT_TRUE(t);
    Source src(1, 10, 3, 0, 1);
    std::fill(src.bytes.begin(), src.bytes.end(), 0);
    src.bytes[static_cast<size_t>(src.stride + 2)] = 255;  // row 1, pixel 0, blue
    // All other bytes are 0 and so is K for layout 1, so the one value above 127 is the single dot
    // of the image.
    const Matrices m = Matrices::Fixed(127, 1);
    Bytes out;
    EXPECT_EQ(RunBinary(t.get(), src, {3, 4, kNoConversion}, m, out), 1u | veldrina::kResultInkY);
    Bytes want(24 + 8, 0);
    std::fill(want.end() - 8, want.end(), kSentinel);
    want[14] = 0x80;
    EXPECT_EQ(out, want);
}

TEST(TranslateRGBBitmapToBinary, FailingPipelineStillWritesEveryRowButReturnsZero) {
    // A chain ending in "CMY " with black mode 0 cannot give CMYK: every row is screened as read.
    vtest::TransformPtr fails = MakeChainOff(kSpaceCmy, 0, true);
    vtest::TransformPtr any = MakeChainOff(kSpaceCmyk, 0, true);
    ASSERT_TRUE(fails && any);
    const Matrices m = Matrices::Random(3, 1);
    Source src(3, 37, 4, 1, 2);
    Bytes out, asRead;
    EXPECT_EQ(RunBinary(fails.get(), src, {4, 4, 0}, m, out), 0u);
    // The flag skips the conversion, so this transform supplies the bytes that screening
    // unconverted rows gives.
    EXPECT_NE(RunBinary(any.get(), src, {4, 4, kNoConversion}, m, asRead), 0u);
    EXPECT_EQ(out, asRead);
}

TEST(TranslateRGBBitmapToBinary, ResultBitsNameTheColorantsThatGotDots) {
    // RGB to RGB with black mode 3: the chain's RGB is inverted into CMY, K cleared; white gives
    // no ink at all.
    vtest::TransformPtr t = MakeChainOff(kSpaceRgb, 3, false);
    ASSERT_TRUE(t);
    const Matrices m = Matrices::Fixed(127, 1);
    struct Case {
        uint8_t r, g, b;
        uint32_t result;
    };
    // Inversion turns 0, 255, 255 into 255, 0, 0, which passes the threshold in C alone, and 255,
    // 0, 0 into 0, 255, 255, which passes in M and Y. White becomes 0, 0, 0, leaving just the
    // success bit.
    const Case cases[] = {
        {255, 255, 255, 1},
        {0, 255, 255, veldrina::kResultInkC | 1},
        {255, 0, 0, veldrina::kResultInkM | veldrina::kResultInkY | 1},
    };
    for (const Case& c : cases) {
        for (int32_t kind : {1, 4}) {
            Source src(1, 3, 2, 0, 0);
            for (size_t k = 0; k < src.bytes.size(); k += 3) {
                src.bytes[k] = c.r;
                src.bytes[k + 1] = c.g;
                src.bytes[k + 2] = c.b;
            }
            Bytes out;
            EXPECT_EQ(RunBinary(t.get(), src, {2, kind, 0}, m, out), c.result)
                << int{c.r} << " " << int{c.g} << " " << int{c.b} << " kind " << kind;
        }
    }
}

TEST(TranslateRGBBitmapToBinary, AlreadyMatchedRowsNeedBlackModeThree) {
    const Matrices m = Matrices::Fixed(127, 1);
    Source src(1, 8, 2, 0, 0);
    // The loop sets the first byte of each pixel; the other two keep their seeded random values.
    // Inverted, the first becomes 0, which is no dot in C, while the M and Y bits come from those
    // of the 16 pixels whose other bytes lead to a dot.
    for (size_t k = 0; k < src.bytes.size(); k += 3) {
        src.bytes[k] = 255;  // red: inverted to M and Y
    }
    vtest::TransformPtr mode3 = MakeChainOff(kSpaceCmyk, 3, true);
    vtest::TransformPtr mode0 = MakeChainOff(kSpaceCmyk, 0, true);
    ASSERT_TRUE(mode3 && mode0);
    Bytes out;
    EXPECT_EQ(RunBinary(mode3.get(), src, {2, 4, kAlreadyMatched}, m, out),
              1u | veldrina::kResultInkM | veldrina::kResultInkY);
    // Without black mode 3 no stage applies: the rows are screened as read (C from red) and the
    // call fails.
    EXPECT_EQ(RunBinary(mode0.get(), src, {2, 4, kAlreadyMatched}, m, out), 0u);
    EXPECT_EQ(out[0], 0xFF);  // C plane, row 0
}

// A chain of two links takes an intermediate row from the allocator for every row wider than
// 4800 pixels; failing one of those fails that row's conversion alone.
TEST(TranslateRGBBitmapToBinary, OnlyTheLastRowsPipelineResultDecides) {
    vtest::ImageSpec desc;
    vtest::LinkSpec first;
    first.outputSpace = kSpaceRgb;
    first.outputChannels = 3;
    first.entryPrecision = 2;  // a chain's first link has 16-bit entries
    first.lut = vtest::RandomGrid(17, 3, 2, 41);
    vtest::LinkSpec last;
    last.lut = vtest::RandomGrid(17, 3, 1, 42);
    desc.links = {first, last};
    vtest::TransformPtr t = vtest::MakeTransform(desc);
    ASSERT_TRUE(t);
    const Matrices m = Matrices::Fixed(127, 1);
    // Allocations are counted from 1 and 0 fails none, so 1 to 3 hit the rows in order and 3 is
    // the last row.
    for (int failingRow : {0, 1, 2, 3}) {
        // Built anew for each pass, because a wide layout 2 call replaces the pixels with dot
        // bytes.
        Source src(2, 4801, 3, 0, 43);
        Bytes out;
        vtest::AllocationScope scope;
        // Taken once the transform exists, so the comparison below tells whether the call itself
        // kept a block.
        const size_t live = vtest::LiveBlocks();
        vtest::FailAllocation(failingRow);
        const uint32_t result = RunBinary(t.get(), src, {3, 1, 0}, m, out);
        EXPECT_EQ(result != 0, failingRow != 3) << "failing row " << failingRow;
        // Layout 2 needs no temporary row for widening, so the three requests are one per row. The
        // refused one is counted too, and the rows after it still make theirs.
        EXPECT_EQ(vtest::Allocations().size(), 3u);
        EXPECT_EQ(vtest::LiveBlocks(), live);
        EXPECT_EQ(out.back(), kSentinel);
        EXPECT_NE(out.front(), kSentinel) << "every row is written";
    }
}

TEST(TranslateRGBBitmapToBinary, RejectedCallsWriteNothing) {
    vtest::TransformPtr t = MakeChainOff(kSpaceCmyk, 0, true);
    ASSERT_TRUE(t);
    const Matrices good = Matrices::Fixed(127, 1);
    Matrices badX = good;
    // The matrices are 1 x 1, so a start of 1 is the smallest one out of range. It is set in the
    // last plane, which a check of the first planes alone would pass over.
    badX.set.planes[3].xStart = 1;
    Matrices badY = good;
    badY.set.planes[3].yStart = 1;
    struct Case {
        const char* what;
        ColorTransform* transform;
        int32_t layout, width, height, kind;
        const ThresholdMatrixSet* set;
        bool nullBits, nullOut;
        int failAllocation;
    };
    // Most cases use a width past the 4800 limit, where a check made too late would show as an
    // allocation or, in layout 2, as a changed source.
    const Case cases[] = {
        {"negative width", t.get(), 2, -1, 2, 4, &good.set, false, false, 0},
        {"null bits", t.get(), 2, 4801, 2, 4, &good.set, true, false, 0},
        {"null out", t.get(), 2, 4801, 2, 4, &good.set, false, true, 0},
        {"null matrix set", t.get(), 2, 4801, 2, 4, nullptr, false, false, 0},
        {"xStart at width", t.get(), 2, 4801, 2, 4, &badX.set, false, false, 0},
        {"yStart at height", t.get(), 2, 4801, 2, 4, &badY.set, false, false, 0},
        {"null transform", nullptr, 2, 4801, 2, 4, &good.set, false, false, 0},
        {"height INT32_MIN", t.get(), 2, 4801, INT32_MIN, 4, &good.set, false, false, 0},
        {"output kind 0", t.get(), 2, 4801, 2, 0, &good.set, false, false, 0},
        {"output kind 2", t.get(), 2, 4801, 2, 2, &good.set, false, false, 0},
        {"output kind 8", t.get(), 2, 4801, 2, 8, &good.set, false, false, 0},
        {"layout 0", t.get(), 0, 4801, 2, 4, &good.set, false, false, 0},
        {"layout 4", t.get(), 4, 4801, 2, 4, &good.set, false, false, 0},
        {"failed allocation, layout 1", t.get(), 1, 4801, 2, 4, &good.set, false, false, 1},
        {"failed allocation, layout 3", t.get(), 3, 4801, -2, 1, &good.set, false, false, 1},
        // 4 x 2^30 bytes of row buffer do not fit the allocator's size: refused, not taken short.
        {"row buffer beyond 32 bits", t.get(), 3, 0x40000000, 1, 1, &good.set, false, false, 0},
    };
    for (const Case& c : cases) {
        // The buffer holds 4801 x 2 pixels whatever the case asks for, so the call with the huge
        // width has to be refused before it reads a row.
        Source src(c.layout == 1 ? 1 : 2, 4801, 2, 0, 5);
        const Bytes before = src.bytes;
        // Sized for planes, the larger of the two valid forms here: 601 x 2 x 4 = 4808 bytes
        // against 2401 x 2 = 4802 packed.
        Bytes out(OutputBytes(4, 4801, 2) + 8, kSentinel);
        vtest::AllocationScope scope;
        vtest::FailAllocation(c.failAllocation);
        EXPECT_EQ(TranslateRGBBitmapToBinary(c.transform, c.nullBits ? nullptr : src.bytes.data(),
                                             c.layout, c.width, c.height, src.stride,
                                             c.nullOut ? nullptr : out.data(), c.kind, c.set, 0),
                  0u)
            << c.what;
        EXPECT_EQ(out, Bytes(out.size(), kSentinel)) << c.what;
        EXPECT_EQ(src.bytes, before) << c.what;
        // The two allocation cases stop at their first request; the others must be turned down
        // before asking for memory.
        EXPECT_EQ(vtest::Allocations().size(), c.failAllocation != 0 ? 1u : 0u) << c.what;
        EXPECT_EQ(vtest::FreeCount(), 0u) << c.what;
    }
}

TEST(TranslateRGBBitmapToBinary, NoRowsIsSuccessWithNothingWritten) {
    // Without the no-conversion flag this transform fails on a real row, but with no rows there is
    // no failure to report.
    vtest::TransformPtr fails = MakeChainOff(kSpaceCmy, 0, false);
    ASSERT_TRUE(fails);
    const Matrices m = Matrices::Fixed(0, 1);
    // The bitmap is far shorter than one 18000-byte row, so no row may be read; 255 against
    // threshold 0 would also give dots and ink bits.
    Bytes bits(8, 255), out(8, kSentinel);
    vtest::AllocationScope scope;
    for (uint32_t flags : {0u, kNoConversion}) {
        EXPECT_EQ(TranslateRGBBitmapToBinary(fails.get(), bits.data(), 1, 6000, 0, 18000,
                                             out.data(), 4, &m.set, flags),
                  1u);
    }
    EXPECT_EQ(out, Bytes(8, kSentinel));
    EXPECT_TRUE(vtest::Allocations().empty());
}

TEST(TranslateRGBBitmapToBinary, OneTemporaryRowForWideRowsOfLayoutsOneAndThreeOnly) {
    vtest::TransformPtr t = MakeChainOff(kSpaceCmyk, 0, true);
    ASSERT_TRUE(t);
    const Matrices m = Matrices::Fixed(127, 1);
    struct Case {
        int32_t layout, width;
        bool allocates;
    };
    const Case cases[] = {{1, 4800, false}, {3, 4800, false}, {2, 4800, false},
                          {1, 4801, true},  {3, 4801, true},  {2, 4801, false}};
    for (const Case& c : cases) {
        Source src(c.layout, c.width, 3, 0, 6);
        Bytes out;
        vtest::AllocationScope scope;
        const size_t live = vtest::LiveBlocks();
        EXPECT_NE(RunBinary(t.get(), src, {3, 1, 0}, m, out), 0u);
        ASSERT_EQ(vtest::Allocations().size(), c.allocates ? 1u : 0u)
            << "layout " << c.layout << " width " << c.width;
        if (c.allocates) {
            // Four bytes per pixel, 19204 in all, for either layout; the single block is reused
            // for the three rows.
            EXPECT_EQ(vtest::Allocations()[0].size, 4u * 4801u);
            EXPECT_EQ(vtest::Allocations()[0].flags, FL_ZERO_MEMORY);
            EXPECT_EQ(vtest::Allocations()[0].tag, veldrina::kPoolTag);
        }
        EXPECT_EQ(vtest::LiveBlocks(), live);
    }
}

TEST(TranslateRGBBitmapToBinaryCache, ReturnsAndWritesWhatTheUncachedCallDoes) {
    vtest::TransformPtr ok = MakeChainOff(kSpaceCmyk, 0, true);
    vtest::TransformPtr fails = MakeChainOff(kSpaceCmy, 0, true);
    ASSERT_TRUE(ok && fails);
    const Matrices m = Matrices::Random(9, 0);
    for (ColorTransform* t : {ok.get(), fails.get()}) {
        // Kind 2 is refused, so the comparison covers a rejected call as well.
        for (int32_t kind : {1, 2, 4}) {
            Source a(2, 21, 3, 2, 7);
            Source b = a;
            // Sized as for kind 4, which at width 21 also has room for the packed form: 36 bytes
            // against 33.
            Bytes outA(OutputBytes(4, 21, 3) + 8, kSentinel);
            Bytes outB = outA;
            const uint32_t ra = TranslateRGBBitmapToBinary(t, a.bytes.data(), 2, 21, -3, a.stride,
                                                           outA.data(), kind, &m.set, kInverted);
            const uint32_t rb = TranslateRGBBitmapToBinaryCache(
                t, b.bytes.data(), 2, 21, -3, b.stride, outB.data(), kind, &m.set, kInverted);
            EXPECT_EQ(ra, rb) << "kind " << kind;
            EXPECT_EQ(outA, outB) << "kind " << kind;
        }
    }
}

// With a real RGB-to-CMYK link on either engine, the call is the row pipeline, the screener and
// the packer applied row after row.
TEST(TranslateRGBBitmapToBinary, IsThePipelineScreenerAndPackerRowAfterRow) {
    for (uint32_t engine : {0u, 1u}) {
        for (int32_t kind : {1, 4}) {
            // Two equal transforms are built so that state left by the call under test cannot
            // reach the stages run by hand.
            auto make = [&] {
                vtest::ImageSpec desc;
                desc.engineFlag = engine;
                vtest::LinkSpec link;
                link.lut = vtest::RandomGrid(17, 3, 1, 21);
                if (engine != 0) {
                    link.cache.assign(40, 0);
                    // Entries are taken as 8 bytes each, and the first four get the key. The
                    // fourth byte of a widened layout 1 pixel is 0, so 0xEE there cannot match.
                    for (size_t k = 0; k < 40; k += 8) {
                        std::memset(&link.cache[k], 0xEE, 4);  // a key no pixel of layout 1 has
                    }
                }
                desc.links.push_back(link);
                return vtest::MakeTransform(desc);
            };
            vtest::TransformPtr t = make();
            vtest::TransformPtr twin = make();
            ASSERT_TRUE(t && twin);
            // The stages below are called directly, so the driver is chosen here by hand before
            // the first TranslateRow().
            veldrina::SelectChainDriver(twin.get());
            const Matrices m = Matrices::Random(engine + 2u * static_cast<uint32_t>(kind), 1);
            Source src(1, 50, 4, 0, 31);
            Bytes out;
            const uint32_t result = RunBinary(t.get(), src, {4, kind, 0}, m, out);

            Bytes want(out.size(), kSentinel);
            // Started once and carried through the rows; starting it again per row would screen
            // each one with the same matrix row.
            veldrina::ScreenCursor cursor;
            veldrina::StartScreening(&m.set, &cursor);
            // The packers OR into this word, so it gathers the dots of all four rows before it is
            // decoded.
            uint32_t ink = 0;
            // 7 bytes for a plane row and 25 for a packed one; the planes then lie 4 x 7 = 28
            // bytes apart.
            const int64_t bpr = BytesPerRow(kind, 50);
            for (int32_t r = 0; r < 4; ++r) {
                Bytes row(4 * 50, 0);
                for (int32_t i = 0; i < 50; ++i) {
                    std::memcpy(&row[4 * static_cast<size_t>(i)], src.Pixel(r, i), 3);
                }
                ASSERT_EQ(
                    veldrina::TranslateRow(twin.get(), kSpaceRgb, row.data(), 50, kSpaceCmyk, 0),
                    1);
                veldrina::ScreenRowDirect(row.data(), 50, &m.set, &cursor);
                (kind == 4 ? veldrina::PackPlanes : veldrina::PackNibbles)(
                    row.data(), want.data() + r * bpr, 50, static_cast<uint64_t>(4 * bpr), &ink);
            }
            EXPECT_EQ(out, want) << "engine " << engine << " kind " << kind;
            // The planar ink word keeps one byte per colorant and the packed one keeps two
            // nibbles, so each needs its own decoder.
            EXPECT_EQ(result, 1u | (kind == 4 ? veldrina::PlanarInkBits(ink)
                                              : veldrina::PackedInkBits(ink)));
        }
    }
}

}  // namespace
