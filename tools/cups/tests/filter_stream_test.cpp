// Streams the filter must refuse or stop on: headers it does not take, zero-sized pages,
// truncated and empty streams, a cancelled job. Each time a clear ERROR: (or INFO: for the
// cancel), a non-zero exit, and nothing written after the fault.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

#include "cli_support.h"
#include "raster_streams.h"

namespace veldrina::cups::test {
namespace {

const cli::RgbImage kFirst = cli::test::MakeTestImage(700, 800, 3);
const cli::RgbImage kSecond = cli::test::MakeTestImage(40, 30, 4);

// Ordered dither: the quickest screens to make, twice per test (filter and reference).
FilterOptions Bayer() {
    FilterOptions options;
    options.screen = "bayer";
    return options;
}

struct HeaderCase {
    const char* name;
    std::function<void(cups_page_header2_t&)> change;
    const char* message;  // in the ERROR: line about page 2
};

void PrintTo(const HeaderCase& c, std::ostream* os) {
    *os << c.name;
}

const HeaderCase kHeaderCases[] = {
    {"Cmyk", [](auto& h) { h.cupsColorSpace = CUPS_CSPACE_CMYK; }, "pages in CMYK are not"},
    {"AdobeRgb", [](auto& h) { h.cupsColorSpace = CUPS_CSPACE_ADOBERGB; },
     "pages in AdobeRGB are not"},
    {"SixteenBitRgb",
     [](auto& h) {
         h.cupsBitsPerColor = 16, h.cupsBitsPerPixel = 48, h.cupsBytesPerLine = h.cupsWidth * 6;
     },
     "16 bits per colour"},
    {"BandedRgb", [](auto& h) { h.cupsColorOrder = CUPS_ORDER_BANDED; }, "must be chunked"},
    {"RowLengthTooLong", [](auto& h) { h.cupsBytesPerLine += 3; }, "cupsBytesPerLine is 123"},
    {"WiderThanAccepted",
     [](auto& h) { h.cupsWidth = (1u << 18) + 1, h.cupsBytesPerLine = h.cupsWidth * 3; },
     "262145 pixels wide"},
    // libcups itself refuses these while reading the header.
    {"ZeroHeight", [](auto& h) { h.cupsHeight = 0; }, "header is missing, cut short or refused"},
    {"ZeroWidthAndRow", [](auto& h) { h.cupsWidth = 0, h.cupsBytesPerLine = 0; },
     "header is missing, cut short or refused"},
    {"ZeroWidth", [](auto& h) { h.cupsWidth = 0; }, "the page has no pixels"},
};

class FilterHeaders : public ::testing::TestWithParam<HeaderCase> {};

// The bad header is page 2's: page 1 comes out whole, nothing of page 2 does.
TEST_P(FilterHeaders, RefusedWithAClearErrorAfterTheGoodPage) {
    const HeaderCase& c = GetParam();
    InputPage bad = RgbPage(kSecond);
    c.change(bad.header);
    const FilterRun run = RunFilterOn(RawStream({RgbPage(kFirst), bad}), Bayer());
    EXPECT_EQ(run.exitCode, 1);
    const size_t error = run.messages.find("ERROR: page 2: ");
    ASSERT_NE(error, std::string::npos) << run.messages;
    EXPECT_NE(run.messages.find(c.message, error), std::string::npos) << run.messages;
    EXPECT_EQ(run.messages.find("PAGE: 2"), std::string::npos) << run.messages;
    const std::vector<OutputPage> out = ReadStream(run.output);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(out[0].rows == ReferenceRows(kFirst, Bayer()));
}

INSTANTIATE_TEST_SUITE_P(Filter, FilterHeaders, ::testing::ValuesIn(kHeaderCases),
                         [](const auto& info) { return std::string(info.param.name); });

enum class Stream { kRaw, kCompressed, kVersion1 };

struct CutCase {
    const char* name;
    Stream stream;
    // Bytes kept of the stream of pages kFirst, kSecond, from the pages.
    std::function<size_t(const std::vector<InputPage>&, size_t size)> keep;
    int exitCode;
    const char* message;
    size_t wholePages;     // pages read back complete
    uint32_t partialRows;  // rows of the page after them before the band the cut is in
    bool partialPage;
};

void PrintTo(const CutCase& c, std::ostream* os) {
    *os << c.name;
}

// Bands of 700-pixel rows hold 374 rows.
const CutCase kCutCases[] = {
    {"RawAtPageBoundary", Stream::kRaw,
     [](const auto& pages, size_t) { return RawPageOffset(pages, 1); }, 0, nullptr, 1, 0, false},
    {"RawInsideSecondHeader", Stream::kRaw,
     [](const auto& pages, size_t) { return RawPageOffset(pages, 1) + 100; }, 1,
     "ERROR: page 2: the page header is missing, cut short", 1, 0, false},
    {"RawInsideFirstPageSecondBand", Stream::kRaw,
     [](const auto& pages, size_t) {
         return RawPageOffset(pages, 0) + sizeof(cups_page_header2_t) + 500 * 2100;
     },
     1, "ERROR: page 1 ends within rows 374 to 747 of 800", 0, 374, true},
    {"RawInsideFirstHeader", Stream::kRaw, [](const auto&, size_t) { return size_t{1000}; }, 1,
     "ERROR: page 1: the page header is missing, cut short", 0, 0, false},
    {"CompressedMidway", Stream::kCompressed, [](const auto&, size_t size) { return size / 2; }, 1,
     "ERROR: page 1 ends within rows", 0, 374, true},
    {"CompressedLastByte", Stream::kCompressed, [](const auto&, size_t size) { return size - 1; },
     1, "ERROR: page 2 ends within rows 0 to 29", 1, 0, true},
    {"CompressedInsideSecondHeader", Stream::kCompressed,
     [](const auto& pages, size_t) { return CompressedStream({pages[0]}).size() + 100; }, 1,
     "ERROR: page 2: the page header is missing, cut short", 1, 0, false},
    {"Version1Whole", Stream::kVersion1, [](const auto&, size_t size) { return size; }, 0, nullptr,
     2, 0, false},
    {"Version1InsideSecondHeader", Stream::kVersion1,
     [](const auto& pages, size_t) { return Version1Stream({pages[0]}).size() + 200; }, 1,
     "ERROR: page 2: the page header is missing, cut short", 1, 0, false},
    {"SyncWordOnly", Stream::kRaw, [](const auto&, size_t) { return size_t{4}; }, 0, nullptr, 0, 0,
     false},
    {"Empty", Stream::kRaw, [](const auto&, size_t) { return size_t{0}; }, 1,
     "ERROR: the input is not CUPS raster", 0, 0, false},
};

class FilterCuts : public ::testing::TestWithParam<CutCase> {};

TEST_P(FilterCuts, StopAtTheCutWithNothingWrittenPastIt) {
    const CutCase& c = GetParam();
    const std::vector<InputPage> pages = {RgbPage(kFirst), RgbPage(kSecond)};
    std::vector<uint8_t> input = c.stream == Stream::kRaw        ? RawStream(pages)
                                 : c.stream == Stream::kVersion1 ? Version1Stream(pages)
                                                                 : CompressedStream(pages);
    input.resize(c.keep(pages, input.size()));

    const FilterRun run = RunFilterOn(input, Bayer());
    EXPECT_EQ(run.exitCode, c.exitCode) << run.messages;
    if (c.message != nullptr) {
        EXPECT_NE(run.messages.find(c.message), std::string::npos) << run.messages;
    } else {
        EXPECT_EQ(run.messages.find("ERROR:"), std::string::npos) << run.messages;
    }
    const std::vector<OutputPage> out = ReadStream(run.output);
    ASSERT_EQ(out.size(), c.wholePages + (c.partialPage ? 1 : 0));
    const cli::RgbImage* images[2] = {&kFirst, &kSecond};
    for (size_t p = 0; p < out.size(); ++p) {
        const std::vector<uint8_t> expected = ReferenceRows(*images[p], Bayer());
        if (p < c.wholePages) {
            EXPECT_EQ(out[p].rowsRead, out[p].header.cupsHeight);
            EXPECT_TRUE(out[p].rows == expected);
        } else {
            // Whole bands before the cut, every row as the library wrote it, and no more. The
            // compressed writer of libcups keeps the last row of an unfinished page back (it
            // waits for the row that would repeat it), so that one may be missing.
            EXPECT_LE(out[p].rowsRead, c.partialRows);
            EXPECT_GE(out[p].rowsRead + 1, c.partialRows);
            EXPECT_TRUE(std::equal(out[p].rows.begin(), out[p].rows.end(), expected.begin()));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Filter, FilterCuts, ::testing::ValuesIn(kCutCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FilterCancel, StopsBeforeTheNextBand) {
    const FilterRun run = RunFilterOn(RawStream({RgbPage(kFirst)}), Bayer(), true);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.messages.find("INFO: Job cancelled: stopped on page 1 at row 0"),
              std::string::npos)
        << run.messages;
    const std::vector<OutputPage> out = ReadStream(run.output);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].rowsRead, 0u);
}

// The filter itself, fed through a pipe: SIGTERM while it waits for the rows of its second band
// lets it finish that band (or the first, if it was still on it) and stop before the next.
TEST(FilterCancel, SigtermStopsTheProgramAtTheNextBand) {
    std::signal(SIGPIPE, SIG_IGN);
    const std::vector<uint8_t> stream = RawStream({RgbPage(kFirst)});
    int in[2], out[2], err[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(pipe(err), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(in[0], 0), dup2(out[1], 1), dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            close(fd);
        execl(VELDRINA_FILTER, "rastertoveldrina", "1", "user", "title", "1",
              "VeldrinaScreen=bayer", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]), close(out[1]), close(err[1]);
    // Collect what the filter writes while feeding it, so that it never blocks on a full pipe.
    std::vector<uint8_t> output;
    std::string messages;
    std::thread reader([&] {
        uint8_t buffer[65536];
        for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
            output.insert(output.end(), buffer, buffer + n);
    });
    std::thread errReader([&] {
        char buffer[4096];
        for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;)
            messages.append(buffer, size_t(n));
    });
    const auto send = [&](size_t from, size_t to) {
        for (size_t at = from; at < to;) {
            const ssize_t n = write(in[1], stream.data() + at, to - at);
            if (n <= 0)
                return;
            at += size_t(n);
        }
    };
    // Bands of 374 rows of 2100 bytes: the whole first band and half the second.
    const size_t rowsStart = RawPageOffset({RgbPage(kFirst)}, 0) + sizeof(cups_page_header2_t);
    const size_t halfway = rowsStart + (374 + 187) * size_t{2100};
    send(0, halfway);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(child, SIGTERM);
    send(halfway, stream.size());
    close(in[1]);
    int status = 0;
    waitpid(child, &status, 0);
    reader.join();
    errReader.join();
    close(out[0]), close(err[0]);

    ASSERT_TRUE(WIFEXITED(status)) << "the filter died of the signal";
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const bool second = messages.find("stopped on page 1 at row 748") != std::string::npos;
    const bool first = messages.find("stopped on page 1 at row 374") != std::string::npos;
    EXPECT_TRUE(first || second) << messages;
    EXPECT_EQ(messages.find("PAGE: 1"), std::string::npos) << messages;
    const std::vector<OutputPage> pages = ReadStream(output);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_LE(pages[0].rowsRead, second ? 748u : 374u);
    EXPECT_GE(pages[0].rowsRead + 1, second ? 748u : 374u);
}

TEST(FilterSetup, AMissingScreenManifestFailsBeforeAnyPage) {
    FilterOptions options;
    options.screen = "/nonexistent/screens/manifest.json";
    const FilterRun run = RunFilterOn(RawStream({RgbPage(kSecond)}), options);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.messages.find("ERROR: screens: screen '/nonexistent/screens/manifest.json'"),
              std::string::npos)
        << run.messages;
    EXPECT_TRUE(run.output.empty());
}

TEST(FilterSetup, AMissingTransformFileFailsBeforeAnyPage) {
    FilterOptions options = Bayer();
    options.transform = TransformKind::kFile;
    options.transformFile = "/nonexistent/printer.vtf";
    const FilterRun run = RunFilterOn(RawStream({RgbPage(kSecond)}), options);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.messages.find("ERROR: transform file: "), std::string::npos) << run.messages;
    EXPECT_NE(run.messages.find("/nonexistent/printer.vtf"), std::string::npos) << run.messages;
    EXPECT_TRUE(run.output.empty());
}

}  // namespace
}  // namespace veldrina::cups::test
