// The row steps of the three pixel layouts against the layout table written out pixel by pixel
// and byte by byte: every width up to 40 (all the word-wise steps and every tail), a scratch
// row's width and more, and rows that are their own destination or overlap it.
#include "transform/pixel_layouts.h"

#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace veldrina {
namespace {

using Bytes = std::vector<uint8_t>;

int BytesPerPixel(int32_t layout) {
    return layout == kLayoutRgb ? 3 : 4;
}

int RedAt(int32_t layout) {
    return layout == kLayoutXrgb ? 1 : 0;
}

// Pixel by pixel in order, bytes 0..2 then the unread byte, on whatever `dst` overlaps.
void WriteByHand(int32_t layout, const uint8_t* pixels, uint8_t* dst, int32_t width) {
    for (int32_t i = 0; i < width; ++i) {
        const uint8_t* p = pixels + 4 * static_cast<int64_t>(i);
        uint8_t* d = dst + BytesPerPixel(layout) * static_cast<int64_t>(i);
        for (int c = 0; c < 3; ++c) {
            d[RedAt(layout) + c] = p[c];
        }
        if (layout == kLayoutRgbx) {
            d[3] = 0;
        } else if (layout == kLayoutXrgb) {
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

// Writes store exactly the row's bytes, into separate rows of exactly that length.
TEST(PixelLayouts, WritesEqualTheLayoutTable) {
    std::mt19937 rng(4);
    for (int32_t layout = 1; layout <= 3; ++layout) {
        const RowStore write = SelectRowWrite(layout);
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
}

// A layout 2 row written onto itself clears byte 3 in place; a destination that overlaps the
// working row any other way gets what writing pixel by pixel in order gives.
TEST(PixelLayouts, OverlappingRowsAreWrittenAsPixelByPixel) {
    std::mt19937 rng(5);
    for (int32_t layout = 1; layout <= 3; ++layout) {
        const RowStore write = SelectRowWrite(layout);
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

TEST(PixelLayouts, ReadAndWriteEachLayout) {
    struct Case {
        int32_t layout;
        std::vector<uint8_t> source;   // two pixels
        std::vector<uint8_t> written;  // the working row {R,G,B,K} x 2 written back over 0xEE
    };
    const std::vector<uint8_t> working = {1, 2, 3, 4, 5, 6, 7, 8};
    const Case cases[] = {
        {1, {1, 2, 3, 5, 6, 7}, {1, 2, 3, 5, 6, 7}},
        {2, {1, 2, 3, 99, 5, 6, 7, 99}, {1, 2, 3, 0, 5, 6, 7, 0}},
        {3, {99, 1, 2, 3, 99, 5, 6, 7}, {0, 1, 2, 3, 0, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> source = c.source;
        std::vector<uint8_t> buffer(8, 0xEE);
        uint8_t* row = SelectRowRead(c.layout)(source.data(), buffer.data(), 2);
        EXPECT_EQ(row, buffer.data());
        EXPECT_EQ(buffer, (std::vector<uint8_t>{1, 2, 3, 0, 5, 6, 7, 0})) << c.layout;
        std::vector<uint8_t> dst(c.written.size() + 1, 0xEE);
        SelectRowWrite(c.layout)(working.data(), dst.data(), 2);
        std::vector<uint8_t> want = c.written;
        want.push_back(0xEE);
        EXPECT_EQ(dst, want) << c.layout;
    }
    for (int32_t bad : {0, 4, -1}) {
        EXPECT_EQ(SelectRowRead(bad), nullptr);
        EXPECT_EQ(SelectRowWrite(bad), nullptr);
    }
    std::vector<uint8_t> source = {9, 9, 9, 9};
    EXPECT_EQ(FetchRowInPlace(source.data(), nullptr, 1), source.data());
}

// Reads take several pixels a step: every width up to a few steps and a wide row, read from a
// source of exactly the row's bytes (the sanitizer and Valgrind builds see any read past it),
// give each pixel's R, G, B and a 0, and leave the buffer past the row alone.
TEST(PixelLayouts, ReadsOfEveryWidthTakeExactlyTheRowsBytes) {
    for (int32_t layout : {1, 2, 3}) {
        const int bytes = layout == 1 ? 3 : 4;
        const int red = layout == 3 ? 1 : 0;
        for (int32_t width = 0; width <= 4811; width = width < 41 ? width + 1 : width + 4770) {
            std::vector<uint8_t> source(static_cast<size_t>(width) * static_cast<size_t>(bytes));
            for (size_t i = 0; i < source.size(); ++i) {
                source[i] = static_cast<uint8_t>(i * 37 + 11);
            }
            std::vector<uint8_t> buffer(4 * static_cast<size_t>(width) + 4, 0xEE);
            SelectRowRead(layout)(source.data(), buffer.data(), width);
            std::vector<uint8_t> want(buffer.size(), 0xEE);
            for (int32_t i = 0; i < width; ++i) {
                for (int c = 0; c < 3; ++c) {
                    want[4 * static_cast<size_t>(i) + static_cast<size_t>(c)] =
                        source[static_cast<size_t>(bytes * i + red + c)];
                }
                want[4 * static_cast<size_t>(i) + 3] = 0;
            }
            ASSERT_EQ(buffer, want) << "layout " << layout << " width " << width;
        }
    }
}

}  // namespace
}  // namespace veldrina
