// TranslateColors and TranslateRGBBitmapBits: conversion of colour records and RGB bitmaps,
// their buffers and allocations, and what they leave unwritten.
//
// Most transforms here have their link chain switched off (chainEnabled 0), so that a row's
// conversion is the tone tables alone and every expected value can be written down; the tests
// with a real chain compare against the row pipeline run by hand.
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "common/color_space.h"
#include "image_builder.h"
#include "link/chain_driver.h"
#include "platform/memory.h"
#include "test_platform.h"
#include "transform/color_records.h"
#include "transform/translate_row.h"
#include "veldrina/veldrina.h"

namespace {

using veldrina::kSpaceCmy;
using veldrina::kSpaceCmyk;
using veldrina::kSpaceRgb;
using Bytes = std::vector<uint8_t>;

// Fills the row padding, so comparing whole buffers also reveals a write between the rows.
constexpr uint8_t kSentinel = 0xC3;

// A tone table that makes conversion visible: every level but 0 and 255 is mapped to 255 - x
// (pixels that are all black or all white are not passed through tone tables anyway).
std::array<uint8_t, 256> Negative() {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
        // No level from 1 to 254 maps to itself (10 becomes 245, 127 becomes 128), so a channel
        // that missed its conversion shows up. The table is its own inverse, so a channel
        // converted twice shows up as well.
        t[static_cast<size_t>(i)] = static_cast<uint8_t>(i == 0 || i == 255 ? i : 255 - i);
    }
    return t;
}

// A transform whose (switched off) chain runs from `first` to `last`, with the negative tone
// table when `tone` is set.
vtest::TransformPtr MakeChainOff(uint32_t first, uint32_t last, bool tone) {
    // The single link is both ends of the chain. It has no grid table, yet its spaces still decide
    // what the transform accepts and produces: RGB records sent into a chain that starts in CMYK
    // are refused even though the chain is off.
    vtest::ImageSpec desc;
    desc.chainEnabled = 0;
    vtest::LinkSpec link;
    link.inputSpace = first;
    link.outputSpace = last;
    desc.links.push_back(link);
    if (tone) {
        desc.toneEnableA = 1;
        desc.toneTableA = Negative();
    }
    return vtest::MakeTransform(desc);
}

// A transform with one real RGB-to-RGB link of random 8-bit entries, on engine A or B.
vtest::TransformPtr MakeRgbChain(uint32_t engineFlag) {
    // The grid comes from a fixed seed, so two calls with the same engine flag build identical
    // transforms. The tests rely on this to run one through the public function and its twin
    // through the row pipeline.
    vtest::ImageSpec desc;
    desc.engineFlag = engineFlag;
    vtest::LinkSpec link;
    link.inputSpace = kSpaceRgb;
    link.outputSpace = kSpaceRgb;
    link.outputChannels = 3;
    link.lut = vtest::RandomGrid(17, 3, 1, 99);
    if (engineFlag != 0) {
        link.cache.assign(400, 0);
    }
    desc.links.push_back(link);
    return vtest::MakeTransform(desc);
}

// The negative tone table applied to one RGB pixel, as the pipeline does it.
void ToneOne(uint8_t* p) {
    // The exemption is for the whole pixel, not for single channels: (0, 0, 0) is skipped, while
    // (10, 0, 255) goes through the table and becomes (245, 0, 255). Only three bytes are touched,
    // so a fourth byte of the pixel keeps its value.
    const bool blackOrWhite =
        (p[0] == 0 && p[1] == 0 && p[2] == 0) || (p[0] == 255 && p[1] == 255 && p[2] == 255);
    if (!blackOrWhite) {
        const auto t = Negative();
        for (int c = 0; c < 3; ++c) {
            p[c] = t[p[c]];
        }
    }
}

// The same seed and length give the same records again. All four words are filled, including the
// fourth one that RGB records do not use, so that a stray write to it can be noticed.
std::vector<COLOR> RandomColors(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<COLOR> colors(n);
    for (COLOR& c : colors) {
        for (uint16_t& w : c.channel) {
            w = static_cast<uint16_t>(rng());
        }
    }
    return colors;
}

// Compares all four 16-bit words of each record, 8 bytes in total, so unused words count too. The
// sizes are compared first, which keeps memcmp within both arrays.
bool SameColors(const std::vector<COLOR>& a, const std::vector<COLOR>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), 8 * a.size()) == 0;
}

// ---- TranslateColors -------------------------------------------------------------------------

TEST(TranslateColors, RgbThroughAnUnchangingTransformRoundsEachWordToItsByte) {
    vtest::TransformPtr t = MakeChainOff(kSpaceRgb, kSpaceRgb, false);
    ASSERT_TRUE(t);
    const std::vector<COLOR> in = {{{65535, 128, 0, 0x1234}}, {{127, 385, 65405, 9}}};
    std::vector<COLOR> out(2, COLOR{{1, 2, 3, 4}});
    EXPECT_EQ(TranslateColors(t.get(), in.data(), 2, COLOR_RGB, out.data(), COLOR_RGB), 1);
    // 127 and 128 lie on either side of a rounding step and give the bytes 0 and 1, while 385
    // gives 2 and 65405 gives 254. Each byte is widened by 257, so 254 returns as 65278. The
    // fourth word keeps the 4 that was in the output; neither 0x1234 nor 9 is carried over.
    const std::vector<COLOR> want = {{{65535, 257, 0, 4}}, {{0, 514, 65278, 4}}};
    EXPECT_TRUE(SameColors(out, want));
}

TEST(TranslateColors, InPlaceArrayAndCmykRecords) {
    // A switched-off CMYK-to-CMYK chain: the records come back as their rounded bytes x 257.
    vtest::TransformPtr t = MakeChainOff(kSpaceCmyk, kSpaceCmyk, false);
    ASSERT_TRUE(t);
    std::vector<COLOR> colors = {{{100, 200, 300, 65535}}};
    EXPECT_EQ(TranslateColors(t.get(), colors.data(), 1, COLOR_CMYK, colors.data(), COLOR_CMYK), 1);
    // 100 rounds to byte 0, both 200 and 300 round to byte 1, and 65535 to byte 255. Unlike in an
    // RGB record, the fourth word is converted here.
    EXPECT_TRUE(SameColors(colors, {{{0, 257, 257, 65535}}}));
}

TEST(TranslateColors, MatchesTheRowPipelineOnBothEnginesAndBothBufferPaths) {
    for (uint32_t engine : {0u, 1u}) {
        // 7 and 4800 colours fit the transform's own scratch row, 4800 being the last count that
        // does; 4801 takes the path with a temporary block.
        for (uint32_t count : {7u, 4800u, 4801u}) {
            // The reference runs on a twin, so that engine B's caches evolve alike in both.
            vtest::TransformPtr t = MakeRgbChain(engine);
            vtest::TransformPtr twin = MakeRgbChain(engine);
            ASSERT_TRUE(t && twin);
            // A fresh transform has no chain driver. TranslateColors selects one itself, but the
            // twin is handed straight to TranslateRow below, so its driver has to be selected here
            // first.
            veldrina::SelectChainDriver(twin.get());
            const std::vector<COLOR> in = RandomColors(count, count + engine);
            std::vector<COLOR> out = RandomColors(count, 5);
            // The expected records start from the same random content as the output, so the fourth
            // words, which an RGB conversion leaves alone, must match as well.
            std::vector<COLOR> want = out;
            Bytes pixels(4 * count);
            // The return conventions differ: the record conversions report success with 0,
            // TranslateRow and TranslateColors with 1.
            ASSERT_EQ(veldrina::Colors16To8(COLOR_RGB, in.data(), count, pixels.data()), 0);
            ASSERT_EQ(TranslateColors(t.get(), in.data(), count, COLOR_RGB, out.data(), COLOR_RGB),
                      1);
            ASSERT_EQ(veldrina::TranslateRow(twin.get(), kSpaceRgb, pixels.data(),
                                             static_cast<int32_t>(count), kSpaceRgb, 0),
                      1);
            ASSERT_EQ(veldrina::Colors8To16(pixels.data(), count, COLOR_RGB, want.data()), 0);
            EXPECT_TRUE(SameColors(out, want)) << "engine " << engine << " count " << count;
        }
    }
}

TEST(TranslateColors, UsesTheScratchRowUpTo4800ColoursAndOneTemporaryBlockAbove) {
    vtest::TransformPtr t = MakeChainOff(kSpaceRgb, kSpaceRgb, false);
    ASSERT_TRUE(t);
    std::vector<COLOR> in = RandomColors(4801, 1);
    std::vector<COLOR> out(4801);
    {
        vtest::AllocationScope scope;
        EXPECT_EQ(TranslateColors(t.get(), in.data(), 4800, COLOR_RGB, out.data(), COLOR_RGB), 1);
        EXPECT_TRUE(vtest::Allocations().empty());
    }
    {
        vtest::AllocationScope scope;
        // Taken before the call because the transform's own block is still held; the temporary
        // block must bring the count back to this value.
        const size_t live = vtest::LiveBlocks();
        EXPECT_EQ(TranslateColors(t.get(), in.data(), 4801, COLOR_RGB, out.data(), COLOR_RGB), 1);
        ASSERT_EQ(vtest::Allocations().size(), 1u);
        // Four bytes for each of the 4801 colours, one pixel more than the 19200-byte scratch row
        // holds.
        EXPECT_EQ(vtest::Allocations()[0].size, 19204u);
        EXPECT_EQ(vtest::Allocations()[0].flags, FL_ZERO_MEMORY);
        EXPECT_EQ(vtest::Allocations()[0].tag, veldrina::kPoolTag);
        EXPECT_EQ(vtest::FreeCount(), 1u);
        EXPECT_EQ(vtest::LiveBlocks(), live);
    }
}

TEST(TranslateColors, FailuresLeaveTheOutputUnwritten) {
    vtest::TransformPtr rgb = MakeChainOff(kSpaceRgb, kSpaceRgb, false);
    vtest::TransformPtr cmyk = MakeChainOff(kSpaceCmyk, kSpaceCmyk, false);
    // Chains that do end in XYZ or Lab: the pipeline succeeds, the records cannot be written.
    vtest::TransformPtr xyz = MakeChainOff(kSpaceRgb, veldrina::kSpaceXyz, false);
    vtest::TransformPtr lab = MakeChainOff(kSpaceRgb, veldrina::kSpaceLab, false);
    ASSERT_TRUE(rgb && cmyk && xyz && lab);
    const std::vector<COLOR> in = RandomColors(4801, 2);
    const std::vector<COLOR> sentinel = RandomColors(4801, 3);
    struct Case {
        const char* what;
        ColorTransform* transform;
        uint32_t count, inputType, outputType;
        int failAllocation;
        bool pipelineRuns;  // whether the chain driver slot is written
    };
    // Input types that cannot be read are refused before a driver is selected. Output types are
    // only refused once the row has been converted, so those cases expect the pipeline to have
    // run. The wide cases use 4801 colours so that the failure happens on the path with a
    // temporary block, which must still be released.
    const Case cases[] = {
        {"null transform", nullptr, 3, COLOR_RGB, COLOR_RGB, 0, false},
        {"XYZ input", rgb.get(), 3, COLOR_XYZ, COLOR_RGB, 0, false},
        {"Lab input", rgb.get(), 3, COLOR_Lab, COLOR_RGB, 0, false},
        {"XYZ output", xyz.get(), 3, COLOR_RGB, COLOR_XYZ, 0, true},
        {"Lab output", lab.get(), 3, COLOR_RGB, COLOR_Lab, 0, true},
        {"XYZ output from an RGB chain", rgb.get(), 3, COLOR_RGB, COLOR_XYZ, 0, true},
        {"unknown output", rgb.get(), 3, COLOR_RGB, 1, 0, true},
        {"RGB into a CMYK chain", cmyk.get(), 3, COLOR_RGB, COLOR_RGB, 0, true},
        {"failed allocation", rgb.get(), 4801, COLOR_RGB, COLOR_RGB, 1, false},
        {"XYZ input, wide", rgb.get(), 4801, COLOR_XYZ, COLOR_RGB, 0, false},
        {"XYZ output, wide", xyz.get(), 4801, COLOR_RGB, COLOR_XYZ, 0, true},
    };
    for (const Case& c : cases) {
        vtest::AllocationScope scope;
        const size_t live = vtest::LiveBlocks();
        vtest::FailAllocation(c.failAllocation);
        if (c.transform != nullptr) {
            // The transforms are shared between cases, so a driver left by an earlier case has to
            // be cleared. After the call, a non-null slot then means that this very call got as
            // far as selecting one.
            c.transform->chainDriver = nullptr;
        }
        std::vector<COLOR> out = sentinel;
        EXPECT_EQ(
            TranslateColors(c.transform, in.data(), c.count, c.inputType, out.data(), c.outputType),
            0)
            << c.what;
        EXPECT_TRUE(SameColors(out, sentinel)) << c.what;
        if (c.transform != nullptr) {
            EXPECT_EQ(c.transform->chainDriver != nullptr, c.pipelineRuns) << c.what;
        }
        EXPECT_EQ(vtest::LiveBlocks(), live) << c.what << ": every block taken is released";
    }
}

TEST(TranslateColors, CountBeyondTheSignedRangeFailsBeforeAnything) {
    vtest::TransformPtr t = MakeChainOff(kSpaceRgb, kSpaceRgb, false);
    ASSERT_TRUE(t);
    vtest::AllocationScope scope;
    COLOR out = {{1, 2, 3, 4}};
    const COLOR in = {{5, 6, 7, 8}};
    // 0x80000000 is the first count that turns negative as a signed 32-bit number. Only one record
    // stands behind each pointer, so the call has to fail before it reads or writes by count.
    for (uint32_t count : {0x80000000u, 0xFFFFFFFFu}) {
        EXPECT_EQ(TranslateColors(t.get(), &in, count, COLOR_RGB, &out, COLOR_RGB), 0);
    }
    EXPECT_TRUE(vtest::Allocations().empty());
    EXPECT_EQ(out.channel[0], 1);
}

// ---- TranslateRGBBitmapBits ------------------------------------------------------------------

// A bitmap of `rows` rows of `width` pixels in `layout`, `stride` bytes apart, with random
// pixel bytes and sentinel padding.
struct Bitmap {
    // Layout 1 packs three colour bytes per pixel. Layouts 2 and 3 use four, with the spare byte
    // after the colours in layout 2 and before them in layout 3. The stride includes the padding:
    // 5 pixels with 3 bytes of padding give 18 in layout 1 and 23 in the others.
    int32_t layout, width, rows, stride;
    Bytes bytes;

    Bitmap(int32_t l, int32_t w, int32_t r, int32_t padding, uint32_t seed)
        : layout(l), width(w), rows(r), stride(w * (l == 1 ? 3 : 4) + padding) {
        bytes.assign(static_cast<size_t>(stride) * static_cast<size_t>(rows), kSentinel);
        std::mt19937 rng(seed);
        for (int32_t y = 0; y < rows; ++y) {
            // Covers the spare byte of four-byte pixels too, so that clearing it on write-back is
            // visible; the padding keeps the sentinel.
            for (int32_t i = 0; i < w * BytesPerPixel(); ++i) {
                bytes[static_cast<size_t>(y * stride + i)] = static_cast<uint8_t>(rng());
            }
        }
    }
    int BytesPerPixel() const { return layout == 1 ? 3 : 4; }
    uint8_t* Pixel(int32_t y, int32_t i) {
        return &bytes[static_cast<size_t>(y * stride + i * BytesPerPixel())];
    }
    const uint8_t* Pixel(int32_t y, int32_t i) const {
        return &bytes[static_cast<size_t>(y * stride + i * BytesPerPixel())];
    }
    int RedAt() const { return layout == 3 ? 1 : 0; }
};

// What the negative tone table and the layout's write-back make of `source` (or the source
// copied unconverted when `convert` is false).
Bitmap Expected(const Bitmap& source, bool convert, const Bitmap& destinationBefore) {
    // Starting from the destination's earlier content keeps its padding in the expected result.
    // For an in-place call the caller passes the source here as well.
    Bitmap want = destinationBefore;
    const Bitmap& src = source;
    for (int32_t y = 0; y < src.rows; ++y) {
        for (int32_t i = 0; i < src.width; ++i) {
            uint8_t rgb[3];
            std::memcpy(rgb, src.Pixel(y, i) + src.RedAt(), 3);
            if (convert) {
                ToneOne(rgb);
            }
            uint8_t* d = want.Pixel(y, i);
            std::memcpy(d + want.RedAt(), rgb, 3);
            // Write-back clears the spare byte whether or not the colours were converted.
            if (want.layout == 2) {
                d[3] = 0;
            } else if (want.layout == 3) {
                d[0] = 0;
            }
        }
    }
    return want;
}

TEST(TranslateRGBBitmapBits, ConvertsEachLayoutInPlaceAndIntoASecondBuffer) {
    vtest::TransformPtr t = MakeChainOff(kSpaceRgb, kSpaceRgb, true);
    ASSERT_TRUE(t);
    for (int32_t layout : {1, 2, 3}) {
        for (bool separate : {false, true}) {
            Bitmap src(layout, 5, 3, 3, static_cast<uint32_t>(layout));
            // A different seed gives the destination other pixel bytes than the source, so pixels
            // that were never written do not pass for converted ones.
            Bitmap dst(layout, 5, 3, 3, 77);
            const Bitmap want = Expected(src, true, separate ? dst : src);
            const Bitmap srcBefore = src;
            vtest::AllocationScope scope;
            EXPECT_EQ(TranslateRGBBitmapBits(t.get(), src.bytes.data(), layout, 5, 3, src.stride,
                                             separate ? dst.bytes.data() : nullptr),
                      1);
            EXPECT_EQ(separate ? dst.bytes : src.bytes, want.bytes)
                << "layout " << layout << " separate " << separate;
            // Rows this narrow are converted in the scratch row, so a separate source stays as it
            // was. Wide rows of layout 2 behave differently, as a later test shows.
            if (separate) {
                EXPECT_EQ(src.bytes, srcBefore.bytes);
            }
            EXPECT_TRUE(vtest::Allocations().empty());
        }
    }
}

TEST(TranslateRGBBitmapBits, NegativeStrideWalksUpFromTheFirstRow) {
    vtest::TransformPtr t = MakeChainOff(kSpaceRgb, kSpaceRgb, true);
    ASSERT_TRUE(t);
    Bitmap bitmap(1, 4, 3, 1, 5);
    const Bitmap want = Expected(bitmap, true, bitmap);
    // Points at the third row, 2 * 13 = 26 bytes in, and the negated stride leads back to the
    // start of the buffer. Rows are converted independently, so the result equals that of a
    // forward walk.
    uint8_t* lastStored = bitmap.bytes.data() + 2 * bitmap.stride;
    EXPECT_EQ(TranslateRGBBitmapBits(t.get(), lastStored, 1, 4, 3, -bitmap.stride, nullptr), 1);
    EXPECT_EQ(bitmap.bytes, want.bytes);
}

TEST(TranslateRGBBitmapBits, WideRowsOfLayoutTwoAreConvertedWhereTheyLie) {
    vtest::TransformPtr t = MakeChainOff(kSpaceRgb, kSpaceRgb, true);
    ASSERT_TRUE(t);
    for (bool separate : {false, true}) {
        Bitmap src(2, 4801, 2, 4, 8);
        Bitmap dst(2, 4801, 2, 4, 9);
        const Bitmap before = src;
        vtest::AllocationScope scope;
        EXPECT_EQ(TranslateRGBBitmapBits(t.get(), src.bytes.data(), 2, 4801, 2, src.stride,
                                         separate ? dst.bytes.data() : nullptr),
                  1);
        EXPECT_TRUE(vtest::Allocations().empty());
        // The source holds the converted colours with the byte 3 it had (the tone tables leave
        // it alone); a separate destination the same colours with byte 3 cleared.
        Bitmap wantSrc = Expected(before, true, before);
        // Expected clears byte 3 of each pixel, so the original value is put back here. This
        // differs from narrow rows of layout 2, where an in-place call clears that byte.
        for (int32_t y = 0; y < 2; ++y) {
            for (int32_t i = 0; i < 4801; ++i) {
                wantSrc.Pixel(y, i)[3] = before.Pixel(y, i)[3];
            }
        }
        EXPECT_EQ(src.bytes, wantSrc.bytes) << "separate " << separate;
        if (separate) {
            // The destination has been overwritten by now, so a bitmap with the same seed
            // recreates its earlier content.
            EXPECT_EQ(dst.bytes, Expected(before, true, Bitmap(2, 4801, 2, 4, 9)).bytes);
        }
    }
}

TEST(TranslateRGBBitmapBits, WideRowsOfLayoutsOneAndThreeShareOneTemporaryRow) {
    vtest::TransformPtr t = MakeChainOff(kSpaceRgb, kSpaceRgb, true);
    ASSERT_TRUE(t);
    for (int32_t layout : {1, 3}) {
        // These layouts do not hold their pixels in the four-byte form the pipeline works on, so
        // each row is unpacked into a buffer first. At 4800 pixels that is the scratch row; at
        // 4801 one block is taken and reused for all three rows.
        for (int32_t width : {4800, 4801}) {
            Bitmap bitmap(layout, width, 3, 0, 10);
            const Bitmap want = Expected(bitmap, true, bitmap);
            vtest::AllocationScope scope;
            const size_t live = vtest::LiveBlocks();
            EXPECT_EQ(TranslateRGBBitmapBits(t.get(), bitmap.bytes.data(), layout, width, 3,
                                             bitmap.stride, nullptr),
                      1);
            EXPECT_EQ(bitmap.bytes, want.bytes) << "layout " << layout << " width " << width;
            if (width == 4800) {
                EXPECT_TRUE(vtest::Allocations().empty());
            } else {
                ASSERT_EQ(vtest::Allocations().size(), 1u);
                EXPECT_EQ(vtest::Allocations()[0].size, 4u * 4801u);
                EXPECT_EQ(vtest::Allocations()[0].flags, FL_ZERO_MEMORY);
                EXPECT_EQ(vtest::Allocations()[0].tag, veldrina::kPoolTag);
                EXPECT_EQ(vtest::LiveBlocks(), live);
            }
        }
    }
}

// A chain of two links takes an intermediate row from the allocator for every row wider than
// 4800 pixels; failing one of those fails that row's conversion alone, and the row is written
// back as it was read.
TEST(TranslateRGBBitmapBits, OnlyTheLastRowsPipelineResultDecides) {
    vtest::ImageSpec desc;
    for (uint32_t seed : {51u, 52u}) {
        vtest::LinkSpec link;
        link.inputSpace = kSpaceRgb;
        link.outputSpace = kSpaceRgb;
        link.outputChannels = 3;
        // A chain's first link has 16-bit entries, its last one 8-bit entries.
        link.entryPrecision = seed == 51u ? 2 : 1;
        link.lut = vtest::RandomGrid(17, 3, link.entryPrecision, seed);
        desc.links.push_back(link);
    }
    vtest::TransformPtr t = vtest::MakeTransform(desc);
    ASSERT_TRUE(t);
    // Layout 2 needs no row buffer of its own, so the only allocations are the chain's
    // intermediate rows, one per row. The number of the failing allocation is therefore the number
    // of the failing row, and 0 lets all succeed.
    for (int failingRow : {0, 1, 2, 3}) {
        Bitmap src(2, 4801, 3, 0, 53);
        Bitmap dst(2, 4801, 3, 0, 54);
        vtest::AllocationScope scope;
        vtest::FailAllocation(failingRow);
        const int32_t result = TranslateRGBBitmapBits(t.get(), src.bytes.data(), 2, 4801, 3,
                                                      src.stride, dst.bytes.data());
        // A failure in row 1 or 2 is not reported: the last row still converts and the call
        // returns 1. Three recorded allocations show that the loop goes on after a failed row.
        EXPECT_EQ(result, failingRow == 3 ? 0 : 1) << "failing row " << failingRow;
        EXPECT_EQ(vtest::Allocations().size(), 3u);
        if (failingRow != 0) {
            // The failed row: the source as the caller left it, the destination with byte 3 = 0.
            const int32_t y = failingRow - 1;
            EXPECT_EQ(Bytes(dst.Pixel(y, 0), dst.Pixel(y, 0) + 3),
                      Bytes(src.Pixel(y, 0), src.Pixel(y, 0) + 3));
            EXPECT_EQ(dst.Pixel(y, 0)[3], 0);
        }
    }
}

TEST(TranslateRGBBitmapBits, RejectedCallsWriteNothing) {
    vtest::TransformPtr t = MakeChainOff(kSpaceRgb, kSpaceRgb, true);
    ASSERT_TRUE(t);
    // At 4801 pixels layout 1 needs a temporary row, so the allocation count tells whether a call
    // was refused before or after asking for memory.
    Bitmap src(1, 4801, 2, 0, 11);
    const Bitmap before = src;
    Bitmap dst(1, 4801, 2, 0, 12);
    const Bitmap dstBefore = dst;
    struct Case {
        const char* what;
        ColorTransform* transform;
        bool nullSource;
        int32_t layout, width, height;
        int failAllocation;
    };
    const Case cases[] = {
        {"negative width", t.get(), false, 1, -1, 2, 0},
        {"negative height", t.get(), false, 1, 4801, -1, 0},
        {"null source", t.get(), true, 1, 4801, 2, 0},
        {"null transform", nullptr, false, 1, 4801, 2, 0},
        {"layout 0", t.get(), false, 0, 4801, 2, 0},
        {"layout 4", t.get(), false, 4, 4801, 2, 0},
        {"failed allocation", t.get(), false, 1, 4801, 2, 1},
        // A row buffer of 4 x 2^30 bytes does not fit the allocator's size; it is refused, not
        // taken short.
        {"row buffer beyond 32 bits", t.get(), false, 1, 0x40000000, 1, 0},
    };
    for (const Case& c : cases) {
        vtest::AllocationScope scope;
        vtest::FailAllocation(c.failAllocation);
        EXPECT_EQ(TranslateRGBBitmapBits(c.transform, c.nullSource ? nullptr : src.bytes.data(),
                                         c.layout, c.width, c.height, src.stride, dst.bytes.data()),
                  0)
            << c.what;
        EXPECT_EQ(src.bytes, before.bytes) << c.what;
        EXPECT_EQ(dst.bytes, dstBefore.bytes) << c.what;
        // Only the failed allocation reaches the allocator; the other cases are refused before it.
        // Nothing was obtained in either situation, so nothing may be freed.
        EXPECT_EQ(vtest::Allocations().size(), c.failAllocation != 0 ? 1u : 0u) << c.what;
        EXPECT_EQ(vtest::FreeCount(), 0u) << c.what;
    }
}

TEST(TranslateRGBBitmapBits, NoRowsIsSuccess) {
    vtest::TransformPtr t = MakeChainOff(kSpaceRgb, kSpaceRgb, true);
    ASSERT_TRUE(t);
    uint8_t pixel[3] = {1, 2, 3};
    vtest::AllocationScope scope;
    // A width of 5000 would need a temporary row and far more than the three bytes behind the
    // pointer, so with no rows the call must succeed without allocating or touching a pixel.
    EXPECT_EQ(TranslateRGBBitmapBits(t.get(), pixel, 1, 5000, 0, 15000, nullptr), 1);
    EXPECT_TRUE(vtest::Allocations().empty());
    EXPECT_EQ(pixel[0], 1);
}

TEST(TranslateRGBBitmapBits, ATransformThatCannotGiveRgbCopiesEveryRowUnconverted) {
    // The tone table is on, so colours that went through it would differ from the plain copy
    // expected below.
    vtest::TransformPtr t = MakeChainOff(kSpaceRgb, kSpaceCmyk, true);
    ASSERT_TRUE(t);
    for (int32_t layout : {1, 2, 3}) {
        Bitmap src(layout, 6, 2, 2, 13);
        Bitmap dst(layout, 6, 2, 2, 14);
        EXPECT_EQ(TranslateRGBBitmapBits(t.get(), src.bytes.data(), layout, 6, 2, src.stride,
                                         dst.bytes.data()),
                  0);
        // Unlike a rejected call, this one returns 0 but still writes every row, with the spare
        // byte cleared in layouts 2 and 3.
        EXPECT_EQ(dst.bytes, Expected(src, false, Bitmap(layout, 6, 2, 2, 14)).bytes);
    }
}

TEST(TranslateRGBBitmapBits, AChainEndingInCmyIsInvertedBackToRgb) {
    vtest::TransformPtr t = MakeChainOff(kSpaceRgb, kSpaceCmy, false);
    ASSERT_TRUE(t);
    uint8_t pixel[4] = {10, 20, 30, 40};
    EXPECT_EQ(TranslateRGBBitmapBits(t.get(), pixel, 2, 1, 1, 4, nullptr), 1);
    // With chain and tone tables off only the inversion acts: 255 - 10 = 245, 255 - 20 = 235 and
    // 255 - 30 = 225. Byte 3 is cleared rather than inverted.
    EXPECT_EQ(Bytes(pixel, pixel + 4), (Bytes{245, 235, 225, 0}));
}

TEST(TranslateRGBBitmapBits, MatchesTheRowPipelineOnBothEngines) {
    for (uint32_t engine : {0u, 1u}) {
        vtest::TransformPtr t = MakeRgbChain(engine);
        vtest::TransformPtr twin = MakeRgbChain(engine);
        ASSERT_TRUE(t && twin);
        veldrina::SelectChainDriver(twin.get());
        Bitmap bitmap(3, 300, 4, 4, 15 + engine);
        Bitmap want = bitmap;
        // The rows go through the twin from top to bottom, in the order the call under test takes
        // them, because engine B's caches carry over from one row to the next.
        for (int32_t y = 0; y < 4; ++y) {
            Bytes pixels(4 * 300);
            for (int32_t i = 0; i < 300; ++i) {
                // Layout 3 has its spare byte in front, so the colours are taken from offset 1 and
                // moved to the start of a four-byte pipeline pixel; the loop after the conversion
                // undoes this.
                std::memcpy(&pixels[4 * static_cast<size_t>(i)], want.Pixel(y, i) + 1, 3);
                pixels[4 * static_cast<size_t>(i) + 3] = 0;
            }
            ASSERT_EQ(
                veldrina::TranslateRow(twin.get(), kSpaceRgb, pixels.data(), 300, kSpaceRgb, 0), 1);
            for (int32_t i = 0; i < 300; ++i) {
                uint8_t* d = want.Pixel(y, i);
                d[0] = 0;
                std::memcpy(d + 1, &pixels[4 * static_cast<size_t>(i)], 3);
            }
        }
        EXPECT_EQ(
            TranslateRGBBitmapBits(t.get(), bitmap.bytes.data(), 3, 300, 4, bitmap.stride, nullptr),
            1);
        EXPECT_EQ(bitmap.bytes, want.bytes) << "engine " << engine;
    }
}

}  // namespace
