/*
 * Checks the two halves of source-row decoding: choosing a reader from a bitmap header, and
 * turning packed pixels into four-byte output. SelectSourceReader returns a row function and a
 * stride and fills a SourceReaderTable, which the row function then needs for its palette entries
 * or its masks and shifts. The reader tests build that table by hand so that a decoding error
 * shows up apart from a selection error. The last test joins the halves, passing the table filled
 * by selection straight to the chosen reader.
 */
#include "stretch/source_reader.h"

#include <array>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "dib_fixture.h"

namespace veldrina {
namespace {

using Pixel = std::array<uint8_t, 4>;
using stretch_test::DibHeader;

// Reads `count` pixels from `start` of a row held in a heap buffer that ends right after the
// last byte the run needs, so that the sanitizer build catches any read beyond it.
std::vector<Pixel> Read(SourceRowReader reader, const std::vector<uint8_t>& row, uint32_t start,
                        uint32_t count, const SourceReaderTable& table) {
    std::vector<uint8_t> exact(row);
    // The 0xEE fill exposes bytes a reader leaves unwritten. This matters for the fourth byte,
    // which the direct formats must set to 0.
    std::vector<Pixel> out(count, Pixel{0xEE, 0xEE, 0xEE, 0xEE});
    // Readers take count before start, the reverse of this helper's own parameter order. The final
    // 4 is the output step in bytes, matching the size of one Pixel.
    reader(exact.data(), out.empty() ? nullptr : out[0].data(), count, start, &table, 4);
    return out;
}

// Entry v holds v, v + 1, v + 2, v + 3, wrapping at 256, so an output pixel reveals both which
// index was looked up and whether its bytes kept their order.
SourceReaderTable NumberedTable() {
    SourceReaderTable table{};
    for (int v = 0; v < kTableEntries; ++v) {
        table.entries[v][0] = static_cast<uint8_t>(v);
        table.entries[v][1] = static_cast<uint8_t>(v + 1);
        table.entries[v][2] = static_cast<uint8_t>(v + 2);
        table.entries[v][3] = static_cast<uint8_t>(v + 3);
    }
    return table;
}

// The pixel NumberedTable yields for index v; both must use the same formula. Entry(3) is 3, 4, 5,
// 6.
Pixel Entry(int v) {
    return Pixel{static_cast<uint8_t>(v), static_cast<uint8_t>(v + 1), static_cast<uint8_t>(v + 2),
                 static_cast<uint8_t>(v + 3)};
}

TEST(PaletteReaders, OneBitRunCrossesAByteMostSignificantBitFirst) {
    // Pixels 13, 14, 15 are bits 0x04, 0x02, 0x01 of byte 1; pixel 16 is bit 0x80 of byte 2.
    const SourceReaderTable table = NumberedTable();
    // Byte 1 is 0x05, binary 00000101, so pixels 13 to 15 give indices 1, 0, 1, and the top bit of
    // 0x80 gives 1 for pixel 16.
    const std::vector<Pixel> got = Read(ReadRow1, {0xFF, 0x05, 0x80}, 13, 4, table);
    EXPECT_EQ(got, (std::vector<Pixel>{Entry(1), Entry(0), Entry(1), Entry(1)}));
}

TEST(PaletteReaders, FourBitOddStartTakesTheLowNibbleFirst) {
    const SourceReaderTable table = NumberedTable();
    // Pixel 3 is the low nibble of 0xA3, so the run starts at 3 and skips A. Pixels 4 and 5 are
    // then the high and low nibbles of 0xC7.
    const std::vector<Pixel> got = Read(ReadRow4, {0x00, 0xA3, 0xC7}, 3, 3, table);
    EXPECT_EQ(got, (std::vector<Pixel>{Entry(0x3), Entry(0xC), Entry(0x7)}));
}

TEST(PaletteReaders, EightBitCopiesTheEntryBytesUnchanged) {
    SourceReaderTable table{};
    const uint8_t entry[4] = {1, 2, 3, 4};
    std::memcpy(table.entries[200], entry, 4);
    // Only three bytes are copied, so the last byte of entry 7 stays 0 from the table's
    // initialisation. Entry 200 ends in 4, which shows that palette readers pass the fourth byte
    // through instead of clearing it.
    std::memcpy(table.entries[7], entry + 1, 3);
    const std::vector<Pixel> got = Read(ReadRow8, {9, 9, 200, 7}, 2, 2, table);
    EXPECT_EQ(got, (std::vector<Pixel>{Pixel{1, 2, 3, 4}, Pixel{2, 3, 4, 0}}));
}

struct DirectCase {
    const char* name;
    SourceRowReader reader;
    std::vector<uint8_t> row;  // the pixel read is the last one of the row
    uint32_t start;
    uint32_t masks[3];
    Pixel expected;
};

TEST(DirectReaders, DecodeEachFormat) {
    // Masked channels are ANDed, shifted right, shifted left, then cut to a byte. For 0x0F0F under
    // mask 0x00000F0F the shifts are 0 and 4: 0x0F0F becomes 0xF0F0, and the low byte 0xF0 is
    // kept. Five-bit channels peak at 31 << 3 = 248 and six-bit ones at 63 << 2 = 252, with no
    // scaling up to 255.
    const DirectCase cases[] = {
        {"555 low 15 bits set, bit 15 clear", ReadRow16, {0xFF, 0x7F}, 0, {}, {248, 248, 248, 0}},
        {"555 bit 15 ignored", ReadRow16, {0, 0, 0xFF, 0xFF}, 1, {}, {248, 248, 248, 0}},
        {"555 one channel each", ReadRow16, {0x21, 0x04}, 0, {}, {8, 8, 8, 0}},
        {"565 masks, all bits",
         ReadRow16Masks,
         {0xFF, 0xFF},
         0,
         {0xF800, 0x07E0, 0x001F},
         {248, 252, 248, 0}},
        {"565 masks, green only",
         ReadRow16Masks,
         {0x20, 0x00},
         0,
         {0xF800, 0x07E0, 0x001F},
         {0, 4, 0, 0}},
        {"16-bit word meets only the low 16 bits of a mask",
         ReadRow16Masks,
         {0xFF, 0xFF},
         0,
         {0x00FF0000, 0x0000FF00, 0x000000FF},
         {0, 255, 255, 0}},
        {"blue first", ReadRow24, {0, 0, 0, 0x10, 0x20, 0x30}, 1, {}, {0x30, 0x20, 0x10, 0}},
        {"red first", ReadRow24Rgb, {0x10, 0x20, 0x30}, 0, {}, {0x10, 0x20, 0x30, 0}},
        {"32 bits, top byte ignored",
         ReadRow32,
         {0x44, 0x33, 0x22, 0x11},
         0,
         {},
         {0x22, 0x33, 0x44, 0}},
        {"32-bit masks as the plain layout",
         ReadRow32Masks,
         {0x44, 0x33, 0x22, 0x11},
         0,
         {0x00FF0000, 0x0000FF00, 0x000000FF},
         {0x22, 0x33, 0x44, 0}},
        {"32-bit masks: zero mask and a ten-bit run read 0",
         ReadRow32Masks,
         {0xFF, 0xFF, 0xFF, 0xFF},
         0,
         {0, 0x000003FF, 0xFF000000},
         {0, 0, 255, 0}},
        {"32-bit masks: bits above the lowest run are kept, then cut to 8",
         ReadRow32Masks,
         {0x0F, 0x0F, 0, 0},
         0,
         {0x00000F0F, 0, 0x80000000},
         {0xF0, 0, 0, 0}},
    };
    for (const DirectCase& c : cases) {
        SCOPED_TRACE(c.name);
        SourceReaderTable table{};
        for (int ch = 0; ch < 3; ++ch) {
            // Mask readers find the raw masks in the first three table entries, in red, green,
            // blue order, with the shifts beside them. Cases with empty masks store zeros and the
            // shifts 32 and 8, which the plain readers' expected results do not depend on.
            std::memcpy(table.entries[ch], &c.masks[ch], 4);
            const ChannelShifts s = AnalyseChannelMask(c.masks[ch]);
            table.rightShift[ch] = s.rightShift;
            table.leftShift[ch] = s.leftShift;
        }
        EXPECT_EQ(Read(c.reader, c.row, c.start, 1, table), std::vector<Pixel>{c.expected});
    }
}

TEST(ReaderOutput, MirroredRunIsWrittenRightToLeftAndZeroCountWritesNothing) {
    const SourceReaderTable table = NumberedTable();
    const std::vector<uint8_t> row = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
    std::vector<uint8_t> buffer(16, 0xEE);
    // With a step of -4 the destination is the leftmost-read pixel's slot, and later pixels go to
    // lower addresses. Source pixels 2, 3, 4 (0x30, 0x40, 0x50) land at offsets 8, 4, 0, so the
    // buffer needs (count - 1) * 4 bytes before the pointer. Bytes 12 to 15 must keep their fill.
    ReadRow8(row.data(), buffer.data() + 8, 3, 2, &table, -4);
    const std::vector<uint8_t> expected = {0x50, 0x51, 0x52, 0x53, 0x40, 0x41, 0x42, 0x43,
                                           0x30, 0x31, 0x32, 0x33, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(buffer, expected);

    const SourceRowReader readers[] = {ReadRow1,     ReadRow4,       ReadRow8,
                                       ReadRow16,    ReadRow16Masks, ReadRow24,
                                       ReadRow24Rgb, ReadRow32,      ReadRow32Masks};
    for (SourceRowReader reader : readers) {
        std::vector<uint8_t> untouched(8, 0xEE);
        reader(row.data(), untouched.data(), 0, 0, &table, 4);
        EXPECT_EQ(untouched, std::vector<uint8_t>(8, 0xEE));
    }
}

TEST(ChannelMasks, ShiftsMoveTheLowestRunToTheTopOfItsByte) {
    struct Case {
        uint32_t mask;
        int32_t rightShift, leftShift;
    };
    // The right shift is the index of the lowest set bit; the left shift is 8 minus the length of
    // the run starting there. 0x07E0 starts at bit 5 and runs for six bits, giving 5 and 2. Runs
    // longer than eight bits give a negative left shift, and a zero mask gives 32 and 8.
    const Case cases[] = {
        {0xF800, 11, 3},      {0x07E0, 5, 2},     {0x001F, 0, 3},      {0x7C00, 10, 3},
        {0x00FF0000, 16, 0},  {0, 32, 8},         {0x000003FF, 0, -2}, {0x80000000, 31, 7},
        {0xFFFFFFFF, 0, -24}, {0x00000F0F, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        const ChannelShifts s = AnalyseChannelMask(c.mask);
        EXPECT_EQ(s.rightShift, c.rightShift);
        EXPECT_EQ(s.leftShift, c.leftShift);
    }
}

TEST(ReaderSelection, PicksTheReaderAndStrideFromTheHeader) {
    struct Case {
        uint16_t bitCount;
        uint32_t compression;
        int32_t width;
        SourceRowReader reader;
        int64_t stride;
    };
    // Strides are the row's bits rounded up to a multiple of four bytes: 33 one-bit pixels need 5
    // bytes and take 8, and five 24-bit pixels need 15 and take 16. Compression 3 selects masks at
    // 16 and 32 bits but leaves 24 bits on the plain reader.
    const Case cases[] = {
        {1, 0, 33, ReadRow1, 8},
        {1, 3, 32, ReadRow1, 4},  // compression is not read below 16 bits
        {4, 0, 9, ReadRow4, 8},
        {8, 0, 5, ReadRow8, 8},
        {16, 0, 3, ReadRow16, 8},
        {16, 3, 2, ReadRow16Masks, 4},
        {16, 0x10000, 1, ReadRow16, 4},
        {24, 0, 3, ReadRow24, 12},
        {24, 0x10000, 5, ReadRow24Rgb, 16},
        {24, 3, 1, ReadRow24, 4},
        {32, 0, 1, ReadRow32, 4},
        {32, 3, 1, ReadRow32Masks, 4},
        {32, 0x7FFFFFFF, 0x7FFFFFFF, ReadRow32, int64_t{0x7FFFFFFF} * 4},  // wider than 32 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bitCount << "/" << c.compression);
        DibHeader dib(c.width, 1, c.bitCount, c.compression);
        SourceReaderTable table{};
        const SourceReaderChoice choice = SelectSourceReader(dib.get(), &table);
        EXPECT_EQ(choice.reader, c.reader);
        EXPECT_EQ(choice.rowStride, c.stride);
    }
    // An unsupported bit count is reported through a null reader, so callers must test it before
    // calling.
    for (uint16_t bad : {0, 2, 15, 48}) {
        DibHeader dib(4, 1, bad);
        SourceReaderTable table{};
        EXPECT_EQ(SelectSourceReader(dib.get(), &table).reader, nullptr) << bad;
    }
}

TEST(ReaderSelection, TakesTheWholeColourTableWhateverClrUsedSays) {
    for (uint16_t bits : {1, 4, 8}) {
        SCOPED_TRACE(bits);
        DibHeader dib(8, 1, bits);
        // A count of 1 is below even the two entries of a 1-bit table, so obeying it would leave
        // needed entries unfilled at every depth tried.
        dib.get()->biClrUsed = 1;
        const int entries = 1 << bits;
        for (int v = 0; v < 256; ++v) {
            dib.SetEntry(v, static_cast<uint8_t>(v), 0x11, 0x22, static_cast<uint8_t>(255 - v));
        }
        SourceReaderTable table{};
        // The fill marks entries selection did not write. At 4 bits, entries 0 to 15 must match
        // the header byte for byte and 16 to 255 must still read 0xEE, although the header holds
        // data for them too.
        std::memset(&table, 0xEE, sizeof table);
        ASSERT_NE(SelectSourceReader(dib.get(), &table).reader, nullptr);
        for (int v = 0; v < 256; ++v) {
            const Pixel got{table.entries[v][0], table.entries[v][1], table.entries[v][2],
                            table.entries[v][3]};
            const Pixel want = v < entries ? Pixel{static_cast<uint8_t>(v), 0x11, 0x22,
                                                   static_cast<uint8_t>(255 - v)}
                                           : Pixel{0xEE, 0xEE, 0xEE, 0xEE};
            ASSERT_EQ(got, want) << "entry " << v;
        }
    }
}

TEST(ReaderSelection, BitFieldMasksComeFromByte40AndAreAnalysedInOrder) {
    DibHeader dib(2, 1, 16, 3);
    dib.SetMasks(0xF800, 0x07E0, 0x001F);
    SourceReaderTable table{};
    // Nothing is set in the table by hand here, so the decoded pixels below also prove that
    // selection stored the masks where the reader looks for them.
    const SourceReaderChoice choice = SelectSourceReader(dib.get(), &table);
    ASSERT_EQ(choice.reader, ReadRow16Masks);
    EXPECT_EQ(table.rightShift[0], 11);
    EXPECT_EQ(table.rightShift[1], 5);
    EXPECT_EQ(table.rightShift[2], 0);
    EXPECT_EQ(table.leftShift[0], 3);
    EXPECT_EQ(table.leftShift[1], 2);
    EXPECT_EQ(table.leftShift[2], 3);
    // Word 1 is pure red (31 << 11): 248, 0, 0.
    const std::vector<Pixel> got = Read(choice.reader, {0xFF, 0xFF, 0x00, 0xF8}, 0, 2, table);
    EXPECT_EQ(got, (std::vector<Pixel>{Pixel{248, 252, 248, 0}, Pixel{248, 0, 0, 0}}));
}

}  // namespace
}  // namespace veldrina
