// COLOR records to and from working pixels.
#include "transform/color_records.h"

#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "common/color_space.h"

namespace veldrina {
namespace {

// The word counter is 32 bits wide because a 16-bit one would wrap after 0xFFFF and the loop would
// never end.
TEST(ColorRecords, EveryWordRoundsToTheNearestByteWithHalfwayUp) {
    for (uint32_t w = 0; w <= 0xFFFF; ++w) {
        const uint32_t q = w / 257;
        // 257 maps byte b to word b * 257, so the quotient is the byte below and a remainder of
        // 128 or more moves up one. 383 = 257 + 126 gives 1, while 385 = 257 + 128 gives 2. The
        // top word, 65535 = 255 * 257, leaves no remainder, so the result never reaches 256.
        const uint32_t want = q + (w % 257 >= 128 ? 1 : 0);
        ASSERT_EQ(WordToByte(static_cast<uint16_t>(w)), want) << w;
    }
    EXPECT_EQ(WordToByte(128), 1);
    EXPECT_EQ(WordToByte(127), 0);
    EXPECT_EQ(WordToByte(65535), 255);
    // A widened byte is an exact multiple of 257, so narrowing it again has nothing to round and
    // returns the same byte.
    for (uint32_t b = 0; b < 256; ++b) {
        EXPECT_EQ(ByteToWord(static_cast<uint8_t>(b)), b * 257);
        EXPECT_EQ(WordToByte(ByteToWord(static_cast<uint8_t>(b))), b);
    }
}

TEST(ColorRecords, TypesAndTheirSignatures) {
    EXPECT_EQ(ColorTypeToSpace(COLOR_RGB), kSpaceRgb);
    EXPECT_EQ(ColorTypeToSpace(COLOR_XYZ), kSpaceXyz);
    EXPECT_EQ(ColorTypeToSpace(COLOR_Lab), kSpaceLab);
    EXPECT_EQ(ColorTypeToSpace(COLOR_CMYK), kSpaceCmyk);
    // Zero is the answer for a type without a signature, including values that lie between the
    // known ones.
    for (uint32_t other : {0u, 1u, 4u, 6u, 8u, 0xFFFFFFFFu}) {
        EXPECT_EQ(ColorTypeToSpace(other), 0u) << other;
    }
}

TEST(ColorRecords, RgbMovesThreeChannelsAndCmykFour) {
    const std::vector<COLOR> colors = {{{65535, 128, 0, 1000}}, {{257, 383, 385, 65535}}};
    // The 0x77 filler shows which bytes a call leaves alone: byte 3 of each pixel survives the RGB
    // call, then the CMYK call overwrites it. There 1000 = 3 * 257 + 229 becomes 4.
    std::vector<uint8_t> pixels(8, 0x77);
    EXPECT_EQ(Colors16To8(COLOR_RGB, colors.data(), 2, pixels.data()), 0);
    EXPECT_EQ(pixels, (std::vector<uint8_t>{255, 1, 0, 0x77, 1, 1, 2, 0x77}));
    EXPECT_EQ(Colors16To8(COLOR_CMYK, colors.data(), 2, pixels.data()), 0);
    EXPECT_EQ(pixels, (std::vector<uint8_t>{255, 1, 0, 4, 1, 1, 2, 255}));

    std::vector<COLOR> back(2, COLOR{{0x1111, 0x2222, 0x3333, 0x4444}});
    EXPECT_EQ(Colors8To16(pixels.data(), 2, COLOR_RGB, back.data()), 0);
    EXPECT_EQ(back[0].channel[1], 257);
    EXPECT_EQ(back[0].channel[3], 0x4444);  // word 3 is not an RGB channel
    EXPECT_EQ(back[1].channel[2], 514);
    // The round trip is lossy: word 1000 became byte 4, which widens to 1028.
    EXPECT_EQ(Colors8To16(pixels.data(), 2, COLOR_CMYK, back.data()), 0);
    EXPECT_EQ(back[0].channel[3], 4 * 257);
    EXPECT_EQ(back[1].channel[3], 65535);
}

// Whole arrays record by record against WordToByte and ByteToWord, at every count up to a few
// steps of the unrolled loops and one long one: both types, random words and bytes, the unused
// byte 3 / word 3 of RGB kept, nothing past the last record or pixel touched.
TEST(ColorRecords, ArraysConvertElementByElementAtEveryCount) {
    std::mt19937 rng(5);
    for (uint32_t count : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 13u, 4801u}) {
        for (uint32_t type : {COLOR_RGB, COLOR_CMYK}) {
            const size_t channels = type == COLOR_RGB ? 3 : 4;
            // The extra record, like the extra pixel below, lies past the count and must come
            // through unchanged.
            std::vector<COLOR> colors(count + 1);
            for (COLOR& color : colors) {
                for (uint16_t& w : color.channel) {
                    w = static_cast<uint16_t>(rng());
                }
            }
            std::vector<uint8_t> pixels(4 * (size_t{count} + 1));
            for (uint8_t& b : pixels) {
                b = static_cast<uint8_t>(rng());
            }
            // Expected output starts as a copy of the random destination, so bytes that should not
            // be written are compared too.
            std::vector<uint8_t> wantPixels = pixels;
            for (size_t i = 0; i < count; ++i) {
                for (size_t c = 0; c < channels; ++c) {
                    wantPixels[4 * i + c] = WordToByte(colors[i].channel[c]);
                }
            }
            ASSERT_EQ(Colors16To8(type, colors.data(), count, pixels.data()), 0);
            ASSERT_EQ(pixels, wantPixels) << "count " << count << " type " << type;

            // Fresh bytes make the way back independent of the colors converted above.
            for (uint8_t& b : pixels) {
                b = static_cast<uint8_t>(rng());
            }
            std::vector<COLOR> wantColors = colors;
            for (size_t i = 0; i < count; ++i) {
                for (size_t c = 0; c < channels; ++c) {
                    wantColors[i].channel[c] = ByteToWord(pixels[4 * i + c]);
                }
            }
            ASSERT_EQ(Colors8To16(pixels.data(), count, type, colors.data()), 0);
            // The bound is inclusive so that the extra record is checked as well.
            for (size_t i = 0; i <= count; ++i) {
                for (size_t c = 0; c < 4; ++c) {
                    ASSERT_EQ(colors[i].channel[c], wantColors[i].channel[c])
                        << "count " << count << " type " << type << " record " << i;
                }
            }
        }
    }
}

// XYZ and Lab have signatures but no conversion here: both directions return 1 and leave the
// destination as it was.
TEST(ColorRecords, OtherTypesConvertNothing) {
    const COLOR color = {{1000, 2000, 3000, 4000}};
    for (uint32_t type : {COLOR_XYZ, COLOR_Lab, 0u, 9u}) {
        std::vector<uint8_t> pixel(4, 0x77);
        EXPECT_EQ(Colors16To8(type, &color, 1, pixel.data()), 1) << type;
        EXPECT_EQ(pixel, std::vector<uint8_t>(4, 0x77));
        // A stray conversion would show, since byte 0x77 widens to 0x7777, which matches none of
        // the four words.
        COLOR out = color;
        EXPECT_EQ(Colors8To16(pixel.data(), 1, type, &out), 1) << type;
        EXPECT_EQ(std::vector<uint16_t>(out.channel, out.channel + 4),
                  std::vector<uint16_t>(color.channel, color.channel + 4));
    }
}

}  // namespace
}  // namespace veldrina
