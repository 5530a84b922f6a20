// The source row readers against the reference readers (reference_readers.cpp): every depth and
// compression, random rows, colour tables and masks (the usual ones, 0, runs longer than 8 bits,
// scattered bits), random starts and counts, both directions. Each row buffer ends right after
// the last byte the run needs, so the sanitizer build catches a read beyond it.
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "reference_readers.h"
#include "stretch/source_reader.h"

namespace veldrina {
namespace {

struct ReaderPair {
    const char* name;
    uint32_t bits;
    SourceRowReader reader;
    SourceRowReader reference;
};

const ReaderPair kReaders[] = {
    {"1", 1, ReadRow1, vref::ReadRow1},
    {"4", 4, ReadRow4, vref::ReadRow4},
    {"8", 8, ReadRow8, vref::ReadRow8},
    {"16 masks", 16, ReadRow16Masks, vref::ReadRow16Masks},
    {"16", 16, ReadRow16, vref::ReadRow16},
    {"24", 24, ReadRow24, vref::ReadRow24},
    {"24 red first", 24, ReadRow24Rgb, vref::ReadRow24Rgb},
    {"32 masks", 32, ReadRow32Masks, vref::ReadRow32Masks},
    {"32", 32, ReadRow32, vref::ReadRow32},
};

SourceReaderTable RandomTable(std::mt19937& rng) {
    SourceReaderTable table{};
    for (auto& entry : table.entries) {
        for (uint8_t& b : entry) {
            b = static_cast<uint8_t>(rng());
        }
    }
    const uint32_t masks[][3] = {{0x7C00, 0x03E0, 0x001F},
                                 {0xF800, 0x07E0, 0x001F},
                                 {0xFF0000, 0xFF00, 0xFF},
                                 {0x3FF00000, 0x000FFC00, 0x000003FF},
                                 {0, 0x0F0F, 0x80000001}};
    const uint32_t pick = rng() % 6;
    for (int c = 0; c < kMaskChannels; ++c) {
        const uint32_t mask = pick < 5 ? masks[pick][c] : static_cast<uint32_t>(rng());
        std::memcpy(table.entries[c], &mask, 4);
        const ChannelShifts shifts = AnalyseChannelMask(mask);
        table.rightShift[c] = shifts.rightShift;
        table.leftShift[c] = shifts.leftShift;
    }
    return table;
}

TEST(ReaderDifferential, EveryReaderWritesWhatTheReferenceWrites) {
    std::mt19937 rng(99);
    for (int n = 0; n < 3000; ++n) {
        const ReaderPair& r = kReaders[rng() % std::size(kReaders)];
        const SourceReaderTable table = RandomTable(rng);
        const uint32_t start = rng() % 40;
        const uint32_t count = rng() % 8 == 0 ? 4790 + rng() % 20 : rng() % 50;
        // The row holds exactly the bytes up to the run's last pixel.
        const uint64_t endBit = uint64_t{start + count} * r.bits;
        std::vector<uint8_t> row(static_cast<size_t>((endBit + 7) / 8));
        for (uint8_t& b : row) {
            b = static_cast<uint8_t>(rng());
        }
        const int32_t step = rng() % 2 == 0 ? 4 : -4;
        std::vector<uint8_t> got(4 * size_t{count} + 8, 0x5A);
        std::vector<uint8_t> want = got;
        const size_t first = step > 0 ? 4 : 4 * size_t{count};  // offset of the run's first pixel
        SCOPED_TRACE(testing::Message() << "reader " << r.name << " start " << start << " count "
                                        << count << " step " << step);
        r.reader(row.data(), got.data() + first, count, start, &table, step);
        r.reference(row.data(), want.data() + first, count, start, &table, step);
        ASSERT_EQ(got, want);
    }
}

}  // namespace
}  // namespace veldrina
