// Pages through the filter against one call of the library for the whole page: RGB and gray
// input, raw and compressed streams, colour and black only, bands that split the page, rows
// wider than the library's scratch row, and the header carried over.
#include <gtest/gtest.h>

#include "cli_support.h"
#include "raster_streams.h"

namespace veldrina::cups::test {
namespace {

struct PageCase {
    const char* name;
    unsigned space;
    bool gray;
    bool compressed;
    bool blackOnly;
    const char* screen;
    std::optional<tools::Engine> engine;
    uint32_t width, height;
    unsigned workers;  // bands converted side by side, each with its own transform
};

void PrintTo(const PageCase& c, std::ostream* os) {
    *os << c.name;
}

// Bands hold about 2^18 pixels, so each of these pages takes two or three bands, converted one
// after the other or side by side.
const PageCase kCases[] = {
    {"RgbRawBlueNoise", CUPS_CSPACE_RGB, false, false, false, "bluenoise", {}, 700, 800, 3},
    {"SrgbCompressedBayerEngineB", CUPS_CSPACE_SRGB, false, true, false, "bayer", tools::Engine::kB,
     333, 900, 2},
    {"GrayWideCluster", CUPS_CSPACE_W, true, false, false, "cluster", {}, 5003, 60, 1},
    {"SGrayCompressedBlackOnly", CUPS_CSPACE_SW, true, true, true, "bluenoise", {}, 700, 800, 4},
    {"RgbBlackOnlyBayer8", CUPS_CSPACE_RGB, false, false, true, "bayer8", {}, 613, 500, 1},
};

class FilterPages : public ::testing::TestWithParam<PageCase> {};

TEST_P(FilterPages, MatchOneLibraryCallPerPage) {
    const PageCase& c = GetParam();
    // Two pages of different sizes: the second is small and always RGB.
    cli::RgbImage first = cli::test::MakeTestImage(c.width, c.height, 7);
    const cli::RgbImage second = cli::test::MakeTestImage(51, 19, 8);
    InputPage page1 = c.gray ? GrayPage(first, c.space) : RgbPage(first, c.space);
    page1.header.HWResolution[1] = 600;
    if (c.gray) {
        for (size_t i = 0; i < page1.rows.size(); ++i)
            std::fill_n(&first.pixels[i * 3], 3, page1.rows[i]);
    }
    const std::vector<InputPage> pages = {page1, RgbPage(second)};
    FilterOptions options;
    options.screen = c.screen;
    options.engine = c.engine;
    options.blackOnly = c.blackOnly;

    const FilterRun run = RunFilterOn(c.compressed ? CompressedStream(pages) : RawStream(pages),
                                      options, false, c.workers);
    ASSERT_EQ(run.exitCode, 0) << run.messages;
    EXPECT_NE(run.messages.find("PAGE: 1 1\n"), std::string::npos) << run.messages;
    EXPECT_NE(run.messages.find("PAGE: 2 1\n"), std::string::npos) << run.messages;
    const std::vector<OutputPage> out = ReadStream(run.output);
    ASSERT_EQ(out.size(), 2u);

    const cli::RgbImage* images[2] = {&first, &second};
    for (size_t p = 0; p < 2; ++p) {
        SCOPED_TRACE("page " + std::to_string(p + 1));
        const cups_page_header2_t& in = pages[p].header;
        const cups_page_header2_t& h = out[p].header;
        EXPECT_EQ(h.cupsColorSpace, CUPS_CSPACE_CMYK);
        EXPECT_EQ(h.cupsColorOrder, CUPS_ORDER_BANDED);
        EXPECT_EQ(h.cupsBitsPerColor, 1u);
        EXPECT_EQ(h.cupsBitsPerPixel, 1u);
        EXPECT_EQ(h.cupsNumColors, 4u);
        EXPECT_EQ(h.cupsWidth, in.cupsWidth);
        EXPECT_EQ(h.cupsHeight, in.cupsHeight);
        EXPECT_EQ(h.cupsBytesPerLine, (in.cupsWidth + 7) / 8 * 4);
        EXPECT_EQ(h.HWResolution[0], in.HWResolution[0]);
        EXPECT_EQ(h.HWResolution[1], in.HWResolution[1]);
        EXPECT_EQ(h.PageSize[0], in.PageSize[0]);
        EXPECT_EQ(h.PageSize[1], in.PageSize[1]);
        EXPECT_STREQ(h.MediaType, in.MediaType);
        ASSERT_EQ(out[p].rowsRead, in.cupsHeight);

        FilterOptions pageOptions = options;
        const std::vector<uint8_t> expected = ReferenceRows(*images[p], pageOptions);
        ASSERT_EQ(out[p].rows.size(), expected.size());
        EXPECT_TRUE(out[p].rows == expected) << "the banded rows differ from one library call";
        if (c.blackOnly) {
            const size_t planeRow = (in.cupsWidth + 7) / 8;
            bool cmy = false, k = false;
            for (size_t i = 0; i < out[p].rows.size(); ++i) {
                const bool black = (i / planeRow) % 4 == 3;
                (black ? k : cmy) |= out[p].rows[i] != 0;
            }
            EXPECT_FALSE(cmy) << "black only printed colour dots";
            EXPECT_TRUE(k) << "black only printed no black dots";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Filter, FilterPages, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veldrina::cups::test
