// A render on several threads, cut into many bands, writes byte for byte what one thread
// writes for the page in one band: raster, separations and preview, for every conversion.
#include "cli_support.h"
#include "preview.h"

namespace veldrina::cli::test {
namespace {

namespace fs = std::filesystem;

struct ParallelCase {
    const char* name;
    const char* args;
};

// 4801 pixels wide: rows above the library's scratch width, converted in the caller's buffer.
const ParallelCase kParallelCases[] = {
    {"OwnSizePlanes", "in.png"},
    {"OwnSizeWideRows", "wide.png --screen bayer"},
    {"OwnSizeNibblesEngineB", "in.png --format nibbles --engine b --screen cluster"},
    {"Scaled", "in.png --scale 150x97"},
    {"StretchedMirroredClipped", "in.png --stretch 70,45,0,0 3,90,140,1 9,7,120,80"},
    {"GrayScaled", "in.png --gray --scale 90x50"},
};

void PrintTo(const ParallelCase& c, std::ostream* os) {
    *os << c.name;
}

class ParallelRender : public CliTest, public ::testing::WithParamInterface<ParallelCase> {};

TEST_P(ParallelRender, MatchesOneThreadOneBand) {
    WriteRgbPng(dir_ / "in.png", MakeTestImage(70, 45, 11));
    WriteRgbPng(dir_ / "wide.png", MakeTestImage(4801, 9, 12));
    const std::string args = std::string("render ") + GetParam().args;
    // One band is the whole page: the library called once, as a driver would.
    const CliRun one = Run(args + " -o one --jobs 1 --band-rows 100000");
    ASSERT_EQ(one.exitCode, 0) << one.out << one.err;
    const CliRun many = Run(args + " -o many --jobs 5 --band-rows 2");
    ASSERT_EQ(many.exitCode, 0) << many.out << many.err;
    EXPECT_EQ(PrintedResult(one.out), PrintedResult(many.out));
    size_t compared = 0;
    for (const auto& entry : fs::directory_iterator(dir_ / "one")) {
        const std::string name = entry.path().filename().string();
        if (name == "raster.json")
            continue;
        const std::vector<uint8_t> bytes = ReadBytes(entry.path());
        EXPECT_FALSE(bytes.empty()) << name;
        EXPECT_TRUE(bytes == ReadBytes(dir_ / "many" / name)) << name << " differs";
        ++compared;
    }
    // raster.bin and preview.png, and one separation (black only) or four.
    EXPECT_GE(compared, 3u);
    const std::vector<uint8_t> raster = ReadBytes(dir_ / "one" / "raster.bin");
    EXPECT_NE(std::count(raster.begin(), raster.end(), 0), std::ptrdiff_t(raster.size()));
}

INSTANTIATE_TEST_SUITE_P(Cases, ParallelRender, ::testing::ValuesIn(kParallelCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A preview of 300 x 200 pixels of 3 x 3 dots goes out in pieces of 72 rows, deflated on the
// converting threads; bands of two rows cut its rows. The file libpng reads is the simulated
// print of the one-thread render's raster, and the bytes are those one thread writes.
TEST_F(CliTest, PreviewInPiecesIsTheSimulatedPrintOfTheRaster) {
    WriteRgbPng(dir_ / "page.png", MakeTestImage(900, 600, 13));
    const std::string args = "render page.png --preview-size 300";
    const CliRun one = Run(args + " -o one --jobs 1 --band-rows 100000");
    ASSERT_EQ(one.exitCode, 0) << one.out << one.err;
    const CliRun many = Run(args + " -o many --jobs 5 --band-rows 2");
    ASSERT_EQ(many.exitCode, 0) << many.out << many.err;
    EXPECT_TRUE(ReadBytes(dir_ / "one" / "preview.png") ==
                ReadBytes(dir_ / "many" / "preview.png"));

    size_t idats = 0;
    for (const PngChunk& chunk : ReadPngChunks(dir_ / "many" / "preview.png"))
        idats += chunk.type == "IDAT";
    EXPECT_EQ(idats, 3u);
    Raster raster;
    raster.geometry = {900, 600, OutputFormat::kPlanes, false, (900 + 7) / 8};
    raster.bytes = ReadBytes(dir_ / "one" / "raster.bin");
    ASSERT_EQ(raster.bytes.size(), raster.PlaneBytes() * 4);
    const RgbImage expected = SimulatedPrint(raster, 3, tools::InkCombinations());
    const RgbImage preview = ReadImage(dir_ / "many" / "preview.png");
    ASSERT_EQ(preview.width, 300u);
    ASSERT_EQ(preview.height, 200u);
    EXPECT_TRUE(preview.pixels == expected.pixels);
}

}  // namespace
}  // namespace veldrina::cli::test
