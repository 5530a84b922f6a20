/*
 * Checks the four row packers, which turn screened pixels of four bytes each into one-bit planes
 * or into two pixels per byte, in a plain and an inverted bit sense. Small rows with hand-worked
 * bytes come first, then random rows compared with a slow bit-by-bit rebuild of each format.
 * Sentinel bytes between planes and after rows show writes outside the row. The packers also OR
 * their dots into an ink word, and the last test covers the two functions that turn such a word
 * into result bits.
 */
#include "screen/plane_packers.h"

#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace veldrina {
namespace {

constexpr uint8_t kSentinel = 0x5A;

// Pixels from per-pixel channel masks: bit p of mask i puts `dot` into byte p of pixel i.
std::vector<uint8_t> Pixels(std::initializer_list<int> masks, uint8_t dot = 0xFF) {
    std::vector<uint8_t> pixels;
    for (int mask : masks) {
        for (int p = 0; p < 4; ++p) {
            // Mask 6, for example, gives the bytes 00 FF FF 00: dots in M and Y.
            pixels.push_back((mask >> p) & 1 ? dot : 0);
        }
    }
    return pixels;
}

TEST(PackPlanes, NinePixelsOfCyanInBothBitSenses) {
    const std::vector<uint8_t> pixels = Pixels({1, 1, 1, 1, 1, 1, 1, 1, 1});
    struct Case {
        PlanePacker packer;
        uint8_t cyan[2];
        uint8_t other[2];
    };
    // Eight pixels fill the first byte and the ninth takes the top bit of the second. The inverted
    // packer flips whole bytes, so the seven unused bits come out as 1: 0x80 becomes 0x7F.
    const Case cases[] = {{PackPlanes, {0xFF, 0x80}, {0x00, 0x00}},
                          {PackPlanesInverted, {0x00, 0x7F}, {0xFF, 0xFF}}};
    for (const Case& c : cases) {
        // Planes 3 bytes apart: two bytes of row and one byte that must stay untouched.
        std::vector<uint8_t> out(12, kSentinel);
        uint32_t ink = 0;
        c.packer(pixels.data(), out.data(), 9, 3, &ink);
        const std::vector<uint8_t> want = {c.cyan[0],  c.cyan[1],  kSentinel,  c.other[0],
                                           c.other[1], kSentinel,  c.other[0], c.other[1],
                                           kSentinel,  c.other[0], c.other[1], kSentinel};
        EXPECT_EQ(out, want);
        // The plane bytes are ORed together along the row with C in the top byte, so 0xFF and 0x80
        // leave 0xFF there.
        EXPECT_EQ(ink, 0xFF000000u);  // dots as 1, whatever the bit sense
    }
}

TEST(PackNibbles, ThreePixelsInBothBitSenses) {
    // Pixels: C only, K only, M and Y.
    const std::vector<uint8_t> pixels = Pixels({1, 8, 2 | 4});
    struct Case {
        PlanePacker packer;
        uint8_t bytes[2];
    };
    // C of pixel 0 is 0x80 and K of pixel 1 is 0x01, together 0x81. M and Y of pixel 2 are 0x40
    // and 0x20, and the low nibble stays empty.
    const Case cases[] = {{PackNibbles, {0x81, 0x60}}, {PackNibblesInverted, {0x7E, 0x9F}}};
    for (const Case& c : cases) {
        std::vector<uint8_t> out(3, kSentinel);
        uint32_t ink = 0x100;  // bits already set stay set
        c.packer(pixels.data(), out.data(), 3, 0, &ink);
        EXPECT_EQ(out, (std::vector<uint8_t>{c.bytes[0], c.bytes[1], kSentinel}));
        // 0x81 | 0x60 = 0xE1, joined to the 0x100 that was there.
        EXPECT_EQ(ink, 0x1E1u);
    }
}

TEST(Packers, AnyNonZeroByteIsADotAndAnEmptyRowWritesNothing) {
    const std::vector<uint8_t> pixels = Pixels({15}, 0x01);
    for (PlanePacker packer : {PackPlanes, PackPlanesInverted, PackNibbles, PackNibblesInverted}) {
        std::vector<uint8_t> out(4, kSentinel);
        uint32_t ink = 0;
        // Widths of 0 and below must leave both the output and the ink word as they are.
        packer(pixels.data(), out.data(), 0, 1, &ink);
        packer(pixels.data(), out.data(), -5, 1, &ink);
        EXPECT_EQ(out, std::vector<uint8_t>(4, kSentinel));
        EXPECT_EQ(ink, 0u);
        packer(pixels.data(), out.data(), 1, 1, &ink);
        EXPECT_NE(ink, 0u);
    }
    std::vector<uint8_t> out(4, kSentinel);
    uint32_t ink = 0;
    PackPlanes(pixels.data(), out.data(), 1, 1, &ink);
    // One pixel with planes one byte apart fills four adjoining bytes, each with its top bit set.
    EXPECT_EQ(out, std::vector<uint8_t>(4, 0x80));
    EXPECT_EQ(ink, 0x80808080u);
    PackNibbles(pixels.data(), out.data(), 1, 0, &ink);
    EXPECT_EQ(out[0], 0xF0);
}

// Every packer against the bit-by-bit definition of its format on random rows.
TEST(Packers, MatchTheFormatDefinitionOnRandomRows) {
    std::mt19937 rng(11);
    for (int trial = 0; trial < 300; ++trial) {
        // Widths run from 0 to 39, so empty rows and partly filled last bytes can turn up too.
        const int width = static_cast<int>(rng() % 40);
        std::vector<uint8_t> pixels(4 * static_cast<size_t>(width));
        for (auto& v : pixels) {
            v = (rng() % 3 == 0) ? static_cast<uint8_t>(rng()) : 0;
        }
        for (int inverted = 0; inverted < 2; ++inverted) {
            // Planar, with a gap between the planes that must stay untouched.
            const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
            const size_t planeSize = rowBytes + 2;
            std::vector<uint8_t> planar(4 * planeSize, kSentinel);
            std::vector<uint8_t> wantPlanar = planar;
            uint32_t wantInk = 0;
            for (int p = 0; p < 4; ++p) {
                for (size_t b = 0; b < rowBytes; ++b) {
                    uint8_t byte = 0;
                    for (int j = 0; j < 8; ++j) {
                        const size_t i = 8 * b + static_cast<size_t>(j);
                        // Positions past the width count as no dot, so unused bits are 0 before
                        // inversion and 1 after it.
                        if (i < static_cast<size_t>(width) && pixels[4 * i + p] != 0) {
                            byte |= static_cast<uint8_t>(0x80 >> j);
                        }
                    }
                    // Taken from the byte before inversion, because the ink word has to be the
                    // same for both bit senses.
                    wantInk |= static_cast<uint32_t>(byte) << (24 - 8 * p);
                    wantPlanar[p * planeSize + b] = inverted ? static_cast<uint8_t>(~byte) : byte;
                }
            }
            uint32_t ink = 0;
            (inverted ? PackPlanesInverted : PackPlanes)(pixels.data(), planar.data(), width,
                                                         planeSize, &ink);
            ASSERT_EQ(planar, wantPlanar) << "trial " << trial << " inverted " << inverted;
            ASSERT_EQ(ink, wantInk) << "trial " << trial;

            // Packed.
            const size_t packedBytes = (static_cast<size_t>(width) + 1) / 2;
            // One guard byte past the row, since the packed form has no gap between planes to
            // watch.
            std::vector<uint8_t> packed(packedBytes + 1, kSentinel);
            std::vector<uint8_t> wantPacked = packed;
            wantInk = 0;
            for (size_t b = 0; b < packedBytes; ++b) {
                uint8_t byte = 0;
                for (int half = 0; half < 2; ++half) {
                    const size_t i = 2 * b + static_cast<size_t>(half);
                    for (int p = 0; p < 4; ++p) {
                        if (i < static_cast<size_t>(width) && pixels[4 * i + p] != 0) {
                            byte |= static_cast<uint8_t>(0x80 >> (p + 4 * half));
                        }
                    }
                }
                wantInk |= byte;
                wantPacked[b] = inverted ? static_cast<uint8_t>(~byte) : byte;
            }
            ink = 0;
            (inverted ? PackNibblesInverted : PackNibbles)(pixels.data(), packed.data(), width, 0,
                                                           &ink);
            ASSERT_EQ(packed, wantPacked) << "trial " << trial << " inverted " << inverted;
            ASSERT_EQ(ink, wantInk) << "trial " << trial;
        }
    }
}

TEST(InkBits, ResultBitsFromEitherFormatsInkWord) {
    EXPECT_EQ(PlanarInkBits(0), 0u);
    EXPECT_EQ(PlanarInkBits(0x01000000u), kResultInkC);
    // M's byte holds 0x80 and Y's holds 0x01; a single set bit in a colorant's byte is enough.
    EXPECT_EQ(PlanarInkBits(0x00800100u), kResultInkM | kResultInkY);
    EXPECT_EQ(PlanarInkBits(0x00000001u), kResultInkK);
    EXPECT_EQ(PackedInkBits(0x80u), kResultInkC);
    EXPECT_EQ(PackedInkBits(0x08u), kResultInkC);
    // Either nibble can name a colorant: 0x42 is M of the left pixel and Y of the right one.
    EXPECT_EQ(PackedInkBits(0x42u), kResultInkM | kResultInkY);
    EXPECT_EQ(PackedInkBits(0x11u), kResultInkK);
    EXPECT_EQ(PackedInkBits(0xFFu), kResultInkC | kResultInkM | kResultInkY | kResultInkK);
}

}  // namespace
}  // namespace veldrina
