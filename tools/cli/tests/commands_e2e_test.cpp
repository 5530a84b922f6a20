// The main job and the other subcommands, run as a user runs them.
#include "cli_support.h"
#include "test_chart.h"
#include "threshold_matrix.h"
#include "veldrina/transform_image.h"

namespace veldrina::cli::test {
namespace {

namespace fs = std::filesystem;
using tools::Engine;

// The README's main job: `veldrina render` alone renders the built-in chart through the built-in
// transform and blue-noise screens into ./veldrina-out.
TEST_F(CliTest, RenderAloneRendersTheBuiltInChart) {
    const CliRun run = Run("render");
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const fs::path out = dir_ / "veldrina-out";

    const RgbImage chart = MakeTestChart();
    EXPECT_EQ(ReadImage(out / "chart.png").pixels, chart.pixels);
    const screens::MatrixSet set = screens::MakeBlueNoiseSet();
    const TransformPtr transform = DefaultTransform(Engine::kA);
    const Reference ref = OwnSize(transform.get(), chart, false, screens::ToLibrarySet(set));
    // The chart has every ink somewhere.
    EXPECT_EQ(ref.word, 0x1Fu);
    EXPECT_EQ(PrintedResult(run.out), 0x1F);
    EXPECT_NE(run.out.find("dots of cyan, magenta, yellow and black"), std::string::npos)
        << run.out;
    EXPECT_TRUE(ReadBytes(out / "raster.bin") == ref.bytes);
    const RgbImage preview = ReadImage(out / "preview.png");
    EXPECT_EQ(preview.width, chart.width);
    EXPECT_EQ(preview.height, chart.height);
    // The white margin of the chart prints nothing; the preview shows it white too.
    const uint8_t* margin = preview.At(4, 2);
    EXPECT_EQ(margin[0] + margin[1] + margin[2], 3 * 255);
    // Not a terminal: no progress line.
    EXPECT_EQ(run.err, "");
}

TEST_F(CliTest, ScreensCommandWritesTheSetItNames) {
    for (const char* kind : {"bayer", "bluenoise", "cluster"}) {
        const CliRun run = Run(std::string("screens --kind ") + kind + " -o " + kind);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const screens::MatrixSet read = screens::ReadMatrixSet(dir_ / kind / "manifest.json");
        const screens::MatrixSet made = screens::MakeNamedSet(kind);
        EXPECT_EQ(read.polarity, 1u);
        for (size_t p = 0; p < 4; ++p)
            EXPECT_EQ(read.planes[p].cells, made.planes[p].cells) << kind;
    }
    // The directory serves as the screen of a render, the same as its built-in name.
    WriteRgbPng(dir_ / "in.png", MakeTestImage(20, 12, 9));
    ASSERT_EQ(Run("render in.png --no-preview --screen cluster -o byname").exitCode, 0);
    ASSERT_EQ(Run("render in.png --no-preview --screen cluster/ -o bydir").exitCode, 0);
    EXPECT_TRUE(ReadBytes(dir_ / "byname" / "raster.bin") ==
                ReadBytes(dir_ / "bydir" / "raster.bin"));
}

TEST_F(CliTest, BuildTransformThenInspectAndRenderWithIt) {
    CliRun run = Run("build-transform --engine b --grid 33 -o t.vt");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(tools::ReadTransformFile((dir_ / "t.vt").string(), &image, &error)) << error;
    EXPECT_NO_THROW(CheckTransformUsable(image));
    run = Run("inspect t.vt --plot t.svg");
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_FALSE(run.out.empty());
    EXPECT_NE(ReadBytes(dir_ / "t.svg").size(), 0u);
    run = Run("render --transform t.vt --screen bayer -o out --no-preview");
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_FALSE(fs::exists(dir_ / "out" / "preview.png"));
}

// A transform whose pipeline cannot reach CMYK (black generation switched off in a chain that
// ends in RGB): the library would write every row unconverted and return 0, so the command
// refuses it before it renders or writes anything, and says why.
TEST_F(CliTest, ATransformTheLibraryCannotConvertThroughIsRefusedUpFront) {
    std::vector<uint8_t> image = tools::BuildDefaultTransformImage(Engine::kA, 17);
    std::fill_n(image.begin() + VELDRINA_IMAGE_BLACK_MODE, 4, 0);
    const size_t lastLink = VELDRINA_IMAGE_LINK_TABLE + VELDRINA_LINK_RECORD_SIZE;
    for (size_t i = 0; i < 4; ++i)
        image[lastLink + VELDRINA_LINK_OUTPUT_SPACE + i] = uint8_t(VELDRINA_SPACE_RGB >> (8 * i));
    std::string error;
    ASSERT_TRUE(tools::WriteTransformFile((dir_ / "t.vt").string(), image, &error)) << error;
    WriteRgbPng(dir_ / "in.png", MakeTestImage(30, 20, 3));

    const CliRun run = Run("render in.png --transform t.vt --screen bayer -o out");
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_NE(run.err.find("RGB rows cannot become CMYK"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir_ / "out"));

    // The library agrees: through this transform it converts no row.
    const TransformPtr transform(CopyColorTransformMToH(image.data()));
    const Reference ref = OwnSize(transform.get(), ReadImage(dir_ / "in.png"), false,
                                  screens::ToLibrarySet(screens::MakeNamedSet("bayer")));
    EXPECT_EQ(ref.word, 0u);
}

}  // namespace
}  // namespace veldrina::cli::test
