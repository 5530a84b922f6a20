// A PDF printed through Debian's CUPS without a scheduler: cupsfilter runs the chain the PPD
// asks for (pdftopdf, Ghostscript's gstoraster, rastertoveldrina) from a filter directory laid
// out here. The raster that comes out is read back with libcups; each flat patch's dot coverage
// is checked against `veldrina render` of the same colour, the ramp and the text by their inks.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <fstream>

#include "cli_support.h"
#include "raster_streams.h"

namespace veldrina::cups::test {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kDpi = 150;
constexpr int kPageWidthPt = 612, kPageHeightPt = 792;  // US Letter, the PPD's default
constexpr int kPatchPt = 108;
// Square of pixels measured in each patch: a multiple of every plane's blue-noise matrix, so a
// flat colour covers each threshold equally often wherever the square lies.
constexpr uint32_t kMeasured = 128;

struct Patch {
    int xPt, yPt;  // lower-left corner in PostScript points
    std::array<uint8_t, 3> rgb;
};
const Patch kPatches[] = {
    {72, 576, {230, 60, 40}},   {252, 576, {40, 120, 200}}, {432, 576, {250, 220, 60}},
    {72, 432, {128, 128, 128}}, {252, 432, {30, 160, 90}},  {432, 432, {200, 120, 200}},
};
constexpr int kRampX0 = 72, kRampX1 = 540, kRampY0 = 300, kRampY1 = 372;  // white to black
constexpr int kTextX = 72, kTextY = 150, kTextSize = 40;

uint32_t Px(double pt) {
    return static_cast<uint32_t>(pt * kDpi / 72.0);
}
uint32_t RowPx(double ptFromBottom) {
    return Px(kPageHeightPt - ptFromBottom);
}

std::string PostScript() {
    std::string ps = "%!PS\n<< /PageSize [612 792] >> setpagedevice\n";
    char line[256];
    for (const Patch& p : kPatches) {
        std::snprintf(line, sizeof line,
                      "%d 255 div %d 255 div %d 255 div setrgbcolor %d %d %d %d rectfill\n",
                      p.rgb[0], p.rgb[1], p.rgb[2], p.xPt, p.yPt, kPatchPt, kPatchPt);
        ps += line;
    }
    std::snprintf(line, sizeof line,
                  "gsave %d %d %d %d rectclip << /ShadingType 2 /ColorSpace /DeviceRGB "
                  "/Coords [%d 0 %d 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 1 1] "
                  "/C1 [0 0 0] /N 1 >> >> shfill grestore\n",
                  kRampX0, kRampY0, kRampX1 - kRampX0, kRampY1 - kRampY0, kRampX0, kRampX1);
    ps += line;
    std::snprintf(line, sizeof line,
                  "0 0 0 setrgbcolor /Helvetica-Bold findfont %d scalefont setfont %d %d moveto "
                  "(VELDRINA prints) show\nshowpage\n",
                  kTextSize, kTextX, kTextY);
    ps += line;
    return ps;
}

// Dots of plane p in a box of the output page (banded rows: C, M, Y, K plane rows).
uint64_t Dots(const OutputPage& page, int plane, uint32_t x0, uint32_t y0, uint32_t x1,
              uint32_t y1) {
    const size_t planeRow = (page.header.cupsWidth + 7) / 8;
    uint64_t dots = 0;
    for (uint32_t y = y0; y < y1; ++y) {
        const uint8_t* row =
            page.rows.data() + size_t{y} * page.header.cupsBytesPerLine + size_t(plane) * planeRow;
        for (uint32_t x = x0; x < x1; ++x)
            dots += (row[x / 8] >> (7 - x % 8)) & 1;
    }
    return dots;
}

class CupsfilterTest : public cli::test::CliTest {
  protected:
    void SetUp() override {
        CliTest::SetUp();
        // cupsfilter takes filters from ServerBin/filter and, run as root, only files and a
        // directory that are root's and not writable by others: the system's, linked, and
        // a copy of ours.
        const fs::path serverBin = dir_ / "serverbin", filters = serverBin / "filter";
        fs::create_directories(filters);
        for (const fs::path& d : {serverBin, filters})
            fs::permissions(d, fs::perms(0755));
        for (const auto& entry :
             fs::directory_iterator(fs::path(VELDRINA_CUPS_SERVERBIN) / "filter")) {
            if (entry.path().filename() != "rastertoveldrina")
                fs::create_symlink(entry.path(), filters / entry.path().filename());
        }
        fs::copy_file(VELDRINA_FILTER, filters / "rastertoveldrina");
        fs::permissions(filters / "rastertoveldrina", fs::perms(0755));
        std::ofstream(dir_ / "cups-files.conf") << "ServerBin " << serverBin.string() << "\n";

        std::ofstream(dir_ / "job.ps") << PostScript();
        ASSERT_EQ(Shell(std::string(VELDRINA_GS) + " -q -dSAFER -dBATCH -dNOPAUSE "
                                                   "-sDEVICE=pdfwrite -sOutputFile=job.pdf job.ps"),
                  0);
    }

    int Shell(const std::string& command) const {
        const int status = std::system(("cd '" + dir_.string() + "' && " + command).c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Prints job.pdf with these job options; the raster our filter wrote, read back.
    std::vector<OutputPage> Print(const std::string& options) {
        const int code =
            Shell(std::string(VELDRINA_CUPSFILTER) + " -c cups-files.conf -p '" + VELDRINA_PPD +
                  "' -m printer/veldrina -e -o Resolution=" + std::to_string(kDpi) + "dpi " +
                  options + " job.pdf >out.ras 2>cupsfilter.log");
        std::ifstream log(dir_ / "cupsfilter.log");
        const std::string text((std::istreambuf_iterator<char>(log)), {});
        EXPECT_EQ(code, 0) << text;
        EXPECT_NE(text.find("INFO: rastertoveldrina (PID"), std::string::npos) << text;
        EXPECT_NE(text.find("PAGE: 1 1"), std::string::npos) << text;
        EXPECT_EQ(text.find("ERROR:"), std::string::npos) << text;
        return ReadStream(cli::test::ReadBytes(dir_ / "out.ras"));
    }

    // Dot counts per plane of `veldrina render` for each patch colour on a kMeasured square.
    std::vector<std::array<uint64_t, 4>> Reference(const char* flags) {
        const uint32_t n = std::size(kPatches);
        cli::RgbImage tiles{kMeasured * n, kMeasured, {}};
        tiles.pixels.resize(size_t{tiles.width} * tiles.height * 3);
        for (uint32_t y = 0; y < kMeasured; ++y) {
            for (uint32_t x = 0; x < tiles.width; ++x)
                std::copy_n(kPatches[x / kMeasured].rgb.data(), 3, tiles.At(x, y));
        }
        cli::WriteRgbPng(dir_ / "patches.png", tiles);
        const cli::test::CliRun run =
            Run(std::string("render patches.png -o ref --no-preview ") + flags);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const std::vector<uint8_t> raster = cli::test::ReadBytes(dir_ / "ref" / "raster.bin");
        const size_t rowBytes = tiles.width / 8, planeSize = rowBytes * kMeasured;
        const bool blackOnly = std::string(flags).find("--gray") != std::string::npos;
        std::vector<std::array<uint64_t, 4>> dots(n);
        for (uint32_t i = 0; i < n; ++i) {
            for (int p = 0; p < 4; ++p) {
                if (blackOnly && p < 3)
                    continue;  // raster.bin holds the K plane alone
                const uint8_t* plane = raster.data() + (blackOnly ? 0 : size_t(p) * planeSize);
                dots[i][size_t(p)] =
                    cli::test::CountDots(plane + i * kMeasured / 8, rowBytes, kMeasured, kMeasured);
            }
        }
        return dots;
    }

    void CheckHeader(const OutputPage& page) {
        const cups_page_header2_t& h = page.header;
        EXPECT_EQ(h.cupsWidth, Px(kPageWidthPt));
        EXPECT_EQ(h.cupsHeight, Px(kPageHeightPt));
        EXPECT_EQ(h.HWResolution[0], kDpi);
        EXPECT_EQ(h.HWResolution[1], kDpi);
        EXPECT_EQ(h.PageSize[0], unsigned(kPageWidthPt));
        EXPECT_EQ(h.PageSize[1], unsigned(kPageHeightPt));
        EXPECT_EQ(h.cupsColorSpace, CUPS_CSPACE_CMYK);
        EXPECT_EQ(h.cupsColorOrder, CUPS_ORDER_BANDED);
        EXPECT_EQ(h.cupsBitsPerColor, 1u);
        EXPECT_EQ(h.cupsBitsPerPixel, 1u);
        EXPECT_EQ(h.cupsNumColors, 4u);
        EXPECT_EQ(h.cupsBytesPerLine, (h.cupsWidth + 7) / 8 * 4);
        EXPECT_EQ(page.rowsRead, h.cupsHeight);
    }

    // Each patch's kMeasured square at its centre against the reference's counts. The colours
    // reach our filter as the PDF states them, so the counts agree; a tolerance of half a
    // percent of the square allows Ghostscript a rounding step on some colour.
    void CheckPatches(const OutputPage& page, const std::vector<std::array<uint64_t, 4>>& ref,
                      bool blackOnly) {
        const uint64_t tolerance = kMeasured * kMeasured / 200;
        for (size_t i = 0; i < std::size(kPatches); ++i) {
            const Patch& patch = kPatches[i];
            const uint32_t cx = Px(patch.xPt + kPatchPt / 2.0);
            const uint32_t cy = RowPx(patch.yPt + kPatchPt / 2.0);
            const uint32_t x0 = cx - kMeasured / 2, y0 = cy - kMeasured / 2;
            for (int p = 0; p < 4; ++p) {
                SCOPED_TRACE("patch " + std::to_string(i) + " plane " + "CMYK"[p]);
                const uint64_t dots = Dots(page, p, x0, y0, x0 + kMeasured, y0 + kMeasured);
                if (blackOnly && p < 3) {
                    EXPECT_EQ(dots, 0u);
                } else {
                    EXPECT_NEAR(double(dots), double(ref[i][size_t(p)]), double(tolerance));
                }
            }
        }
    }
};

TEST_F(CupsfilterTest, ColourPdfPrintsItsPatchesRampAndTextAsTheRendererDoes) {
    const std::vector<OutputPage> pages = Print("");
    ASSERT_EQ(pages.size(), 1u);
    const OutputPage& page = pages[0];
    CheckHeader(page);
    CheckPatches(page, Reference(""), false);

    // The ramp darkens from white to black: black dots grow slice by slice.
    const uint32_t y0 = RowPx(kRampY1) + 2, y1 = RowPx(kRampY0) - 2;
    constexpr int kSlices = 8;
    uint64_t previous = 0;
    for (int s = 0; s < kSlices; ++s) {
        const uint32_t x0 = Px(kRampX0 + (kRampX1 - kRampX0) * s / double(kSlices)) + 1;
        const uint32_t x1 = Px(kRampX0 + (kRampX1 - kRampX0) * (s + 1) / double(kSlices)) - 1;
        const uint64_t k = Dots(page, 3, x0, y0, x1, y1);
        EXPECT_GT(k, previous) << "slice " << s;
        previous = k;
    }
    EXPECT_GT(previous, uint64_t{(y1 - y0)} * (Px(kRampX1) - Px(kRampX0)) / kSlices * 3 / 4);

    // Black text prints in black ink, with the built-in model's rich black under it: less of
    // each colour ink than of black.
    const uint32_t tx0 = Px(kTextX), tx1 = Px(kTextX + 8 * kTextSize);
    const uint32_t ty0 = RowPx(kTextY + kTextSize), ty1 = RowPx(kTextY - kTextSize / 4);
    const uint64_t black = Dots(page, 3, tx0, ty0, tx1, ty1);
    EXPECT_GT(black, uint64_t{(tx1 - tx0)} * (ty1 - ty0) / 10);
    for (int p = 0; p < 3; ++p)
        EXPECT_LT(Dots(page, p, tx0, ty0, tx1, ty1), black) << "plane "
                                                            << "CMY"[p];
}

TEST_F(CupsfilterTest, BlackOnlyPrintsNoColourInkAnywhere) {
    const std::vector<OutputPage> pages = Print("-o VeldrinaBlackOnly=True");
    ASSERT_EQ(pages.size(), 1u);
    const OutputPage& page = pages[0];
    CheckHeader(page);
    CheckPatches(page, Reference("--gray"), true);
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(Dots(page, p, 0, 0, page.header.cupsWidth, page.rowsRead), 0u) << "plane "
                                                                                 << "CMY"[p];
    }
}

}  // namespace
}  // namespace veldrina::cups::test
