// The row steps of the three pixel layouts against a pixel-by-pixel, byte-by-byte rendering of
// the layout table: every width up to 40 (all the word-wise steps and every tail), a scratch
// row's width, and rows that are their own destination or overlap it.
#include "transform/pixel_layouts.h"

#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;

int BytesPerPixel(int32_t layout) {
    return layout == veldrina::kLayoutRgb ? 3 : 4;
}

int RedAt(int32_t layout) {
    return layout == veldrina::kLayoutXrgb ? 1 : 0;
}

// Working pixel i: R, G, B from the layout's places, byte 3 = 0.
Bytes ReadByHand(int32_t layout, const Bytes& src, int32_t width) {
    Bytes pixels(4 * static_cast<size_t>(width));
    for (int32_t i = 0; i < width; ++i) {
        for (int c = 0; c < 3; ++c) {
            pixels[4 * static_cast<size_t>(i) + static_cast<size_t>(c)] =
                src[static_cast<size_t>(BytesPerPixel(layout) * i + RedAt(layout) + c)];
        }
    }
    return pixels;
}

// Pixel by pixel in order, bytes 0..2 then the unread byte, on whatever `dst` overlaps.
void WriteByHand(int32_t layout, const uint8_t* pixels, uint8_t* dst, int32_t width) {
    for (int32_t i = 0; i < width; ++i) {
        const uint8_t* p = pixels + 4 * static_cast<int64_t>(i);
        uint8_t* d = dst + BytesPerPixel(layout) * static_cast<int64_t>(i);
        for (int c = 0; c < 3; ++c) {
            d[RedAt(layout) + c] = p[c];
        }
        if (layout == veldrina::kLayoutRgbx) {
            d[3] = 0;
        } else if (layout == veldrina::kLayoutXrgb) {
            d[0] = 0;
        }
    }
}

Bytes RandomBytes(std::mt19937& rng, size_t n) {
    Bytes b(n);
    for (auto& v : b) {
        v = static_cast<uint8_t>(rng());
    }
    return b;
}

std::vector<int32_t> Widths() {
    std::vector<int32_t> widths;
    for (int32_t w = 0; w <= 40; ++w) {
        widths.push_back(w);
    }
    widths.push_back(4800);
    return widths;
}

// Reads touch only the row's own bytes (the rows are exactly as long as their pixels, so the
// sanitizer and Valgrind builds see any byte read past them) and fill every working byte.
TEST(PixelLayouts, ReadsEqualTheLayoutTable) {
    std::mt19937 rng(3);
    for (int32_t layout = 1; layout <= 3; ++layout) {
        const veldrina::RowFetch read = veldrina::SelectRowRead(layout);
        ASSERT_NE(read, nullptr);
        for (int32_t width : Widths()) {
            Bytes src = RandomBytes(rng, static_cast<size_t>(BytesPerPixel(layout) * width));
            const Bytes before = src;
            Bytes buffer = RandomBytes(rng, 4 * static_cast<size_t>(width));
            EXPECT_EQ(read(src.data(), buffer.data(), width), buffer.data());
            EXPECT_EQ(buffer, ReadByHand(layout, src, width))
                << "layout " << layout << ", width " << width;
            EXPECT_EQ(src, before);
        }
    }
    EXPECT_EQ(veldrina::SelectRowRead(0), nullptr);
    EXPECT_EQ(veldrina::SelectRowRead(4), nullptr);
}

// Writes store exactly the row's bytes, into separate rows of exactly that length.
TEST(PixelLayouts, WritesEqualTheLayoutTable) {
    std::mt19937 rng(4);
    for (int32_t layout = 1; layout <= 3; ++layout) {
        const veldrina::RowStore write = veldrina::SelectRowWrite(layout);
        ASSERT_NE(write, nullptr);
        for (int32_t width : Widths()) {
            const Bytes pixels = RandomBytes(rng, 4 * static_cast<size_t>(width));
            Bytes got = RandomBytes(rng, static_cast<size_t>(BytesPerPixel(layout) * width));
            Bytes want = got;
            write(pixels.data(), got.data(), width);
            WriteByHand(layout, pixels.data(), want.data(), width);
            EXPECT_EQ(got, want) << "layout " << layout << ", width " << width;
        }
    }
    EXPECT_EQ(veldrina::SelectRowWrite(0), nullptr);
    EXPECT_EQ(veldrina::SelectRowWrite(4), nullptr);
}

// A layout 2 row written onto itself clears byte 3 in place; a destination that overlaps the
// working row any other way gets what writing pixel by pixel in order gives.
TEST(PixelLayouts, OverlappingRowsAreWrittenAsPixelByPixel) {
    std::mt19937 rng(5);
    for (int32_t layout = 1; layout <= 3; ++layout) {
        const veldrina::RowStore write = veldrina::SelectRowWrite(layout);
        for (int32_t width : {1, 7, 8, 9, 33, 100}) {
            for (int64_t shift : {-13, -4, -3, -1, 0, 1, 3, 4, 13}) {
                const size_t size = 4 * static_cast<size_t>(width) + 32;
                Bytes got = RandomBytes(rng, size);
                Bytes want = got;
                const size_t pixelsAt = 16;
                const auto dstAt = static_cast<size_t>(static_cast<int64_t>(pixelsAt) + shift);
                write(got.data() + pixelsAt, got.data() + dstAt, width);
                WriteByHand(layout, want.data() + pixelsAt, want.data() + dstAt, width);
                EXPECT_EQ(got, want)
                    << "layout " << layout << ", width " << width << ", shift " << shift;
            }
        }
    }
}

}  // namespace
