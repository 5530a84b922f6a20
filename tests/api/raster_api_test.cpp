// The colour-only and raster exports as a driver sees them: only the public header, only the
// shipped library. The platform's memory services come from the test platform layer, which
// counts the library's allocations and can make one fail.
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "color_words.h"
#include "test_platform.h"
#include "veldrina/veldrina.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint8_t kSentinel = 0xC3;
constexpr uint32_t kRgb = 0x52474220u;
constexpr uint32_t kCmy = 0x434D5920u;
constexpr uint32_t kCmyk = 0x434D594Bu;
constexpr uint32_t kPoolTag = 0x736D6344u;  // "Dcms"

void Put32(Bytes& image, size_t at, uint32_t v) {
    std::memcpy(&image[at], &v, 4);
}

// A transform image with one link from `first` to `last` whose chain is switched off, so the
// pipeline runs only the tone tables (and inversion or black generation where the colour spaces
// ask for them). With `negativeTone`, tone table A maps every level but 0 and 255 to 255 - x.
struct Transform {
    ColorTransform* handle = nullptr;
    Transform(uint32_t first, uint32_t last, uint32_t blackMode, bool negativeTone) {
        const uint32_t total = 2636 + 104 + 76800;
        Bytes image(total, 0);
        Put32(image, 0, total);
        Put32(image, 4, 0);  // chain switched off
        Put32(image, 8, blackMode);
        if (negativeTone) {
            Put32(image, 16, 1);
            for (int i = 1; i < 255; ++i) {
                image[20 + static_cast<size_t>(i)] = static_cast<uint8_t>(255 - i);
            }
            image[20 + 255] = 255;
        }
        Put32(image, 564, 1);        // one link
        Put32(image, 2636 + 8, 1);   // 8-bit entries
        Put32(image, 2636 + 12, 3);  // three inputs
        Put32(image, 2636 + 16, last == kCmyk ? 4 : 3);
        Put32(image, 2636 + 20, 17);  // grid points
        Put32(image, 2636 + 24, first);
        Put32(image, 2636 + 28, last);
        handle = CopyColorTransformMToH(image.data());
    }
    ~Transform() { FreeColorTransform(handle); }
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;
};

ThresholdMatrixSet FixedMatrices(const uint8_t* cell, uint32_t polarity) {
    ThresholdMatrixSet set{};
    set.polarity = polarity;
    for (ThresholdPlane& plane : set.planes) {
        plane = {1, 1, 0, 0, 1, 0, cell};
    }
    return set;
}

TEST(RasterApi, BitmapToFourPlanesAndToPackedPixels) {
    Transform t(kRgb, kCmyk, 0, false);
    ASSERT_NE(t.handle, nullptr);
    vtest::ResetAllocations();  // the transform's own block is not the call's
    const uint8_t threshold = 127;
    const ThresholdMatrixSet set = FixedMatrices(&threshold, 1);
    // Two rows of three layout-1 pixels: red, green, blue / white, black, blue. The transform
    // leaves them as they are, so C, M, Y are screened from R, G, B and K from 0.
    Bytes bits = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 0, 255};
    Bytes planes(8 + 4, kSentinel);
    EXPECT_EQ(
        TranslateRGBBitmapToBinary(t.handle, bits.data(), 1, 3, 2, 9, planes.data(), 4, &set, 0),
        1u | 2u | 4u | 8u);
    // Planes 2 bytes apart: C = 0x80 / 0x80, M = 0x40 / 0x80, Y = 0x20 / 0xA0, K = 0 / 0.
    EXPECT_EQ(planes, (Bytes{0x80, 0x80, 0x40, 0x80, 0x20, 0xA0, 0x00, 0x00, kSentinel, kSentinel,
                             kSentinel, kSentinel}));

    Bytes packed(4 + 2, kSentinel);
    // Inverted output, rows stored last first.
    EXPECT_EQ(TranslateRGBBitmapToBinary(t.handle, bits.data(), 1, 3, -2, 9, packed.data(), 1, &set,
                                         0x02),
              1u | 2u | 4u | 8u);
    // Row 0 is white, black, blue: 0xE0, 0x20; row 1 red, green, blue: 0x84, 0x20; complemented.
    EXPECT_EQ(packed, (Bytes{0x1F, 0xDF, 0x7B, 0xDF, kSentinel, kSentinel}));
    EXPECT_EQ(vtest::Allocations().size(), 0u);

    Bytes again(packed.size(), kSentinel);
    EXPECT_EQ(TranslateRGBBitmapToBinaryCache(t.handle, bits.data(), 1, 3, -2, 9, again.data(), 1,
                                              &set, 0x02),
              1u | 2u | 4u | 8u);
    EXPECT_EQ(again, packed);
}

TEST(RasterApi, RejectedRasterCallsWriteNothing) {
    Transform t(kRgb, kCmyk, 0, false);
    ASSERT_NE(t.handle, nullptr);
    vtest::ResetAllocations();  // the transform's own block is not the call's
    const uint8_t threshold = 127;
    ThresholdMatrixSet set = FixedMatrices(&threshold, 1);
    ThresholdMatrixSet bad = set;
    bad.planes[1].xStart = 1;
    Bytes bits(4 * 4801 * 2, 200);
    Bytes out(4 * 601 * 2 + 4, kSentinel);
    const Bytes bitsBefore = bits, outBefore = out;
    EXPECT_EQ(TranslateRGBBitmapToBinary(t.handle, bits.data(), 2, 4801, 2, 4 * 4801, out.data(), 4,
                                         &bad, 0),
              0u);
    EXPECT_EQ(TranslateRGBBitmapToBinary(t.handle, bits.data(), 2, 4801, 2, 4 * 4801, out.data(), 3,
                                         &set, 0),
              0u);
    EXPECT_EQ(TranslateRGBBitmapToBinary(nullptr, bits.data(), 2, 4801, 2, 4 * 4801, out.data(), 4,
                                         &set, 0),
              0u);
    EXPECT_EQ(TranslateRGBBitmapToBinary(t.handle, bits.data(), 2, 4801, INT32_MIN, 4 * 4801,
                                         out.data(), 4, &set, 0),
              0u);
    vtest::FailAllocation(1);
    EXPECT_EQ(TranslateRGBBitmapToBinaryCache(t.handle, bits.data(), 1, 4801, 2, 3 * 4801,
                                              out.data(), 4, &set, 0),
              0u);
    EXPECT_EQ(vtest::Allocations().size(), 1u);
    EXPECT_EQ(bits, bitsBefore);
    EXPECT_EQ(out, outBefore);
}

TEST(RasterApi, WideRowsTakeOneTaggedRowBufferOrNoneForLayoutTwo) {
    Transform t(kRgb, kCmyk, 0, true);
    ASSERT_NE(t.handle, nullptr);
    vtest::ResetAllocations();  // the transform's own block is not the call's
    const uint8_t threshold = 127;
    const ThresholdMatrixSet set = FixedMatrices(&threshold, 1);
    Bytes bits(4 * 4801 * 3, 100);
    Bytes out(601 * 3 * 4, 0);
    EXPECT_EQ(TranslateRGBBitmapToBinary(t.handle, bits.data(), 3, 4801, 3, 4 * 4801, out.data(), 4,
                                         &set, 0),
              1u | 2u | 4u | 8u);  // 100 is toned to 155 in C, M and Y
    EXPECT_EQ(vtest::Allocations().size(), 1u);
    EXPECT_EQ(vtest::FreeCount(), 1u);
    EXPECT_EQ(vtest::Allocations().back().size, 4u * 4801u);
    EXPECT_EQ(vtest::Allocations().back().flags, FL_ZERO_MEMORY);
    EXPECT_EQ(vtest::Allocations().back().tag, kPoolTag);

    vtest::ResetAllocations();
    EXPECT_EQ(TranslateRGBBitmapToBinary(t.handle, bits.data(), 2, 4801, 3, 4 * 4801, out.data(), 4,
                                         &set, 0),
              1u | 2u | 4u | 8u);
    EXPECT_EQ(vtest::Allocations().size(), 0u);
    // Layout 2 rows that wide are screened where they lie.
    EXPECT_EQ(bits[0], 0xFF);
    EXPECT_EQ(bits[3], 0x00);
}

TEST(RasterApi, TranslateColorsRoundsWordsAndWritesOnlyOnSuccess) {
    Transform rgb(kRgb, kRgb, 0, false);
    ASSERT_NE(rgb.handle, nullptr);
    vtest::ResetAllocations();  // the transform's own block is not the call's
    const COLOR in[1] = {vtest::MakeColor(65535, 128, 0, 7)};
    COLOR out[1] = {vtest::MakeColor(1, 2, 3, 4)};
    EXPECT_EQ(TranslateColors(rgb.handle, in, 1, COLOR_RGB, out, COLOR_RGB), 1);
    EXPECT_EQ(vtest::ColorWord(out[0], 0), 65535);
    EXPECT_EQ(vtest::ColorWord(out[0], 1), 257);
    EXPECT_EQ(vtest::ColorWord(out[0], 2), 0);
    EXPECT_EQ(vtest::ColorWord(out[0], 3), 4);

    COLOR untouched[1] = {vtest::MakeColor(1, 2, 3, 4)};
    EXPECT_EQ(TranslateColors(rgb.handle, in, 1, COLOR_Lab, untouched, COLOR_RGB), 0);
    EXPECT_EQ(TranslateColors(rgb.handle, in, 1, COLOR_RGB, untouched, COLOR_XYZ), 0);
    EXPECT_EQ(TranslateColors(nullptr, in, 1, COLOR_RGB, untouched, COLOR_RGB), 0);
    EXPECT_EQ(TranslateColors(rgb.handle, in, 0x80000000u, COLOR_RGB, untouched, COLOR_RGB), 0);
    EXPECT_EQ(vtest::ColorWord(untouched[0], 0), 1);
    EXPECT_EQ(vtest::Allocations().size(), 0u);

    std::vector<COLOR> many(4801, vtest::MakeColor(1000, 2000, 3000, 4000));
    EXPECT_EQ(TranslateColors(rgb.handle, many.data(), 4801, COLOR_RGB, many.data(), COLOR_RGB), 1);
    EXPECT_EQ(vtest::ColorWord(many[4800], 0), 4 * 257);  // 1000 rounds to 4
    EXPECT_EQ(vtest::Allocations().size(), 1u);
    EXPECT_EQ(vtest::Allocations().back().size, 19204u);
    EXPECT_EQ(vtest::FreeCount(), 1u);
}

#if defined(_WIN32)
// The platform's own COLOR, filled and read through its named members: a union that holds a
// pointer, so 16 bytes on x64 and 8 on x86. Record i lies at i x sizeof(COLOR); the library
// reads and writes the words at its start and nothing past them.
TEST(RasterApi, TranslateColorsTakesThePlatformsColorArrayAtItsOwnStride) {
    static_assert(sizeof(COLOR) == 2 * sizeof(void*));
    Transform toned(kRgb, kRgb, 0, true);
    Transform cmyk(kCmyk, kCmyk, 0, false);
    ASSERT_NE(toned.handle, nullptr);
    ASSERT_NE(cmyk.handle, nullptr);
    constexpr int kRecords = 3;
    COLOR in[kRecords];
    COLOR out[kRecords];
    COLOR before[kRecords];
    std::memset(in, 0, sizeof in);
    std::memset(out, 0x5A, sizeof out);
    std::memcpy(before, out, sizeof out);
    for (int i = 0; i < kRecords; ++i) {
        in[i].rgb.red = static_cast<WORD>(257 * (10 + i));
        in[i].rgb.green = static_cast<WORD>(257 * (20 + i));
        in[i].rgb.blue = static_cast<WORD>(257 * (30 + i));
    }
    ASSERT_EQ(TranslateColors(toned.handle, in, kRecords, COLOR_RGB, out, COLOR_RGB), 1);
    const size_t rgbBytes = 3 * sizeof(WORD);
    for (int i = 0; i < kRecords; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(out[i].rgb.red, 257 * (245 - i));  // tone table A: x to 255 - x
        EXPECT_EQ(out[i].rgb.green, 257 * (235 - i));
        EXPECT_EQ(out[i].rgb.blue, 257 * (225 - i));
        EXPECT_EQ(std::memcmp(reinterpret_cast<const uint8_t*>(&out[i]) + rgbBytes,
                              reinterpret_cast<const uint8_t*>(&before[i]) + rgbBytes,
                              sizeof(COLOR) - rgbBytes),
                  0);
    }

    for (int i = 0; i < kRecords; ++i) {
        in[i].cmyk = {static_cast<WORD>(257 * (40 + i)), static_cast<WORD>(257 * (50 + i)),
                      static_cast<WORD>(257 * (60 + i)), static_cast<WORD>(257 * (70 + i))};
    }
    std::memcpy(out, before, sizeof out);
    ASSERT_EQ(TranslateColors(cmyk.handle, in, kRecords, COLOR_CMYK, out, COLOR_CMYK), 1);
    const size_t cmykBytes = 4 * sizeof(WORD);
    for (int i = 0; i < kRecords; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(out[i].cmyk.cyan, 257 * (40 + i));
        EXPECT_EQ(out[i].cmyk.magenta, 257 * (50 + i));
        EXPECT_EQ(out[i].cmyk.yellow, 257 * (60 + i));
        EXPECT_EQ(out[i].cmyk.black, 257 * (70 + i));
        EXPECT_EQ(std::memcmp(reinterpret_cast<const uint8_t*>(&out[i]) + cmykBytes,
                              reinterpret_cast<const uint8_t*>(&before[i]) + cmykBytes,
                              sizeof(COLOR) - cmykBytes),
                  0);
    }
}
#endif

TEST(RasterApi, BitmapBitsLayoutsAndTransformsThatCannotConvert) {
    Transform toned(kRgb, kRgb, 0, true);
    Transform cmy(kRgb, kCmy, 0, false);
    Transform cmykOnly(kCmyk, kCmyk, 0, false);
    ASSERT_NE(toned.handle, nullptr);
    ASSERT_NE(cmy.handle, nullptr);
    ASSERT_NE(cmykOnly.handle, nullptr);
    vtest::ResetAllocations();

    Bytes xrgb = {9, 10, 20, 30, 9, 0, 0, 0};
    EXPECT_EQ(TranslateRGBBitmapBits(toned.handle, xrgb.data(), 3, 2, 1, 8, nullptr), 1);
    EXPECT_EQ(xrgb, (Bytes{0, 245, 235, 225, 0, 0, 0, 0}));

    Bytes rgbx = {10, 20, 30, 9};
    Bytes dst(4, kSentinel);
    EXPECT_EQ(TranslateRGBBitmapBits(cmy.handle, rgbx.data(), 2, 1, 1, 4, dst.data()), 1);
    EXPECT_EQ(dst, (Bytes{245, 235, 225, 0}));  // the chain's CMY inverted back to RGB

    EXPECT_EQ(TranslateRGBBitmapBits(cmykOnly.handle, rgbx.data(), 2, 1, 1, 4, dst.data()), 0);
    EXPECT_EQ(dst, (Bytes{10, 20, 30, 0}));  // copied through unconverted

    EXPECT_EQ(TranslateRGBBitmapBits(toned.handle, rgbx.data(), 2, 1, 0, 4, nullptr), 1);
    Bytes still = rgbx;
    EXPECT_EQ(TranslateRGBBitmapBits(toned.handle, rgbx.data(), 5, 1, 1, 4, nullptr), 0);
    EXPECT_EQ(TranslateRGBBitmapBits(toned.handle, rgbx.data(), 2, -1, 1, 4, nullptr), 0);
    EXPECT_EQ(rgbx, still);
}

}  // namespace
