// The command's raster against the library called directly, once per page, with the same
// pixels, transform and matrices: own size, scaled, stretched and black only, both formats, both
// engines, PNG and JPEG input, and pages cut into bands of rows.
#include <cstring>

#include "cli_support.h"
#include "file_reader.h"
#include "test_chart.h"
#include "threshold_matrix.h"

namespace veldrina::cli::test {
namespace {

namespace fs = std::filesystem;
using tools::Engine;

// Decides both the arguments added to the command and the library call that makes the reference.
// kGray covers three page sizes: stretched when the case has a destination, scaled when it has a
// scale width, and otherwise the image's own size.
enum class Mode { kOwnSize, kScaled, kStretched, kGray };

// The table fills this positionally and leaves trailing fields at their defaults, so a new field
// belongs at the end; one put in the middle shifts the values of the longer rows.
struct Case {
    const char* name;
    Mode mode;
    Engine engine;
    const char* screen;  // a built-in name, or "manifest": a set written by the test with origins
    bool nibbles = false;
    bool jpeg = false;
    bool transformFile = false;  // pass the transform as a file instead of the built-in
    // Zero leaves --band-rows off the command line. The reference is one library call whatever
    // this says, so a banded case checks that the cuts leave no trace.
    uint32_t bandRows = 0;
    uint32_t scaleWidth = 0, scaleHeight = 0;  // kScaled, and kGray when set
    RECTL source{}, destination{}, clip{};     // kStretched, and kGray when destination is set
};

// Neither side fits whole bytes or bands: 61 pixels take 8 bytes in a plane with 3 bits over, or
// 31 bytes of nibbles with half a byte over, and 37 rows in bands of 5 end with a band of 2.
constexpr uint32_t kWidth = 61;
constexpr uint32_t kHeight = 37;

const Case kCases[] = {
    {"OwnSizePlanesEngineABlueNoisePng", Mode::kOwnSize, Engine::kA, "bluenoise"},
    {"OwnSizePlanesBandedManifestOrigins", Mode::kOwnSize, Engine::kA, "manifest", false, false,
     false, 5},
    {"OwnSizeNibblesEngineBBayerJpegFile", Mode::kOwnSize, Engine::kB, "bayer", true, true, true,
     4},
    {"OwnSizeNibblesEngineACluster", Mode::kOwnSize, Engine::kA, "cluster", true},
    {"ScaledUpEngineACluster", Mode::kScaled, Engine::kA, "cluster", false, false, false, 0, 150,
     80},
    {"ScaledDownEngineBBayer8Jpeg", Mode::kScaled, Engine::kB, "bayer8", false, true, false, 0, 23,
     17},
    {"StretchedMirroredClippedBanded",
     Mode::kStretched,
     Engine::kA,
     "manifest",
     false,
     false,
     false,
     6,
     0,
     0,
     {61, 37, 0, 0},
     {4, 50, 100, 2},
     {9, 7, 90, 41}},
    {"StretchedEngineBSubRectangle",
     Mode::kStretched,
     Engine::kB,
     "bayer",
     false,
     true,
     false,
     9,
     0,
     0,
     {5, 3, 50, 30},
     {0, 0, 120, 70},
     {3, 0, 117, 70}},
    {"GrayOwnSizeEngineBBanded", Mode::kGray, Engine::kB, "bluenoise", false, false, false, 4},
    {"GrayStretchedClippedEngineA",
     Mode::kGray,
     Engine::kA,
     "cluster",
     false,
     false,
     false,
     7,
     0,
     0,
     {0, 0, 61, 37},
     {2, 3, 90, 60},
     {10, 10, 80, 50}},
    {"GrayScaledBayer", Mode::kGray, Engine::kA, "bayer", false, false, false, 0, 40, 30},
};

// Test names print as the case's name.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Edges go out in the order left, top, right, bottom with no spaces, so each rectangle stays one
// argument. Reversed edges pass through as they are: {4, 50, 100, 2} becomes "4,50,100,2".
std::string RectArg(const RECTL& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

// Makes the reference for kScaled by widening the RGB pixels to four bytes each and letting the
// library scale the whole page in a single call.
Reference Scaled(ColorTransform* t, const RgbImage& image, uint32_t w, uint32_t h,
                 const ThresholdMatrixSet& set) {
    std::vector<uint8_t> rgbx(size_t{image.width} * image.height * 4, 0xEE);  // byte 3 unread
    for (size_t i = 0; i < size_t{image.width} * image.height; ++i) {
        std::memcpy(&rgbx[i * 4], &image.pixels[i * 3], 3);
    }
    // The four planes lie back to back, each row rounded up to whole bytes: 150 x 80 gives 19
    // bytes a row, 1520 a plane and 6080 in all. The buffer starts at zero, so a byte the call
    // leaves alone compares as no dots.
    Reference ref{0, std::vector<uint8_t>((w + 7) / 8 * size_t{h} * 4, 0), w, h};
    ref.word = TranslateRGBBitmapToBinaryWithScaling(
        t, rgbx.data(), 2, int32_t(image.width), int32_t(image.height), int32_t(image.width * 4),
        ref.bytes.data(), 4, &set, 0, w, h);
    return ref;
}

// A 24-bit bottom-up device-independent bitmap (blue first, rows padded to four bytes): not the
// form the command builds, but the same pixels.
Reference Stretched(ColorTransform* t, const RgbImage& image, RECTL source, RECTL destination,
                    RECTL clip, bool gray, const ThresholdMatrixSet& set) {
    // Rounds the row up to a multiple of four bytes, as the bitmap format requires: 61 pixels are
    // 183 bytes, stored as 184.
    const size_t stride = (size_t{image.width} * 3 + 3) / 4 * 4;
    std::vector<uint8_t> bits(stride * image.height, 0);
    for (uint32_t y = 0; y < image.height; ++y) {
        // The image's top row goes last in memory. This must agree with the positive biHeight
        // below, which declares the rows bottom-up; changing one without the other turns the page
        // upside down.
        uint8_t* row = &bits[(image.height - 1 - y) * stride];
        for (uint32_t x = 0; x < image.width; ++x) {
            row[x * 3 + 0] = image.At(x, y)[2];
            row[x * 3 + 1] = image.At(x, y)[1];
            row[x * 3 + 2] = image.At(x, y)[0];
        }
    }
    // The zeroed table lies where a colour table would follow the header; 24-bit BI_RGB pixels
    // need none.
    struct {
        BITMAPINFOHEADER header;
        uint8_t table[1024];
    } info{};
    info.header.biSize = 40;
    info.header.biWidth = int32_t(image.width);
    info.header.biHeight = int32_t(image.height);
    info.header.biPlanes = 1;
    info.header.biBitCount = 24;
    info.header.biCompression = BI_RGB;

    Reference ref;
    // The page runs from 0,0 to the destination's far edges, so {4, 50, 100, 2} needs 100 x 50
    // pixels. Top and bottom may be swapped, but the width is taken from right alone, so a case
    // has to keep left below right.
    ref.width = uint32_t(destination.right);
    ref.height = uint32_t(std::max(destination.top, destination.bottom));
    const size_t rowBytes = (ref.width + 7) / 8, planeSize = rowBytes * ref.height;
    std::vector<std::vector<uint8_t>> planes(4, std::vector<uint8_t>(planeSize, 0));
    PlaneSurface surface{int32_t(ref.width), int32_t(ref.height), int32_t(rowBytes), 0, 0, {}};
    // Gray hands over only the black plane; the other three pointers are null.
    for (size_t p = 0; p < 4; ++p)
        surface.planes[p] = gray && p < 3 ? nullptr : planes[p].data();
    const auto call =
        gray ? TranslateStretchRGBBitmapToGrayBinary : TranslateStretchRGBBitmapToBinary;
    ref.word = call(t, bits.data(), &info.header, &source, &destination, &surface, &clip, &set, 0);
    // Gray returns one plane instead of four, the layout expected of the command's raster.bin, so
    // the size comparison in the test also catches extra planes.
    for (size_t p = gray ? 3 : 0; p < 4; ++p) {
        ref.bytes.insert(ref.bytes.end(), planes[p].begin(), planes[p].end());
    }
    return ref;
}

class RenderMatchesLibrary : public CliTest, public ::testing::WithParamInterface<Case> {};

// Builds the command line and the library's reference side by side from one case, so an option
// added to one has to be matched in the other. The command runs only once the reference has
// succeeded; then its printed result, raster, separations and preview are checked in turn.
TEST_P(RenderMatchesLibrary, RasterResultAndSeparations) {
    const Case& c = GetParam();
    // The input as a file, and the pixels the command will decode from it.
    const RgbImage made = MakeTestImage(kWidth, kHeight, 17);
    const fs::path input = dir_ / (c.jpeg ? "in.jpg" : "in.png");
    if (c.jpeg) {
        WriteJpeg(input, made, 85);
    } else {
        WriteRgbPng(input, made);
    }
    // The reference has to start from the decoded file, not from made: JPEG is lossy, so the two
    // differ in the JPEG cases.
    const RgbImage image = ReadImage(input);

    std::string args =
        "render " + input.string() + " -o out --engine " + (c.engine == Engine::kB ? "b" : "a");
    screens::MatrixSet set;
    if (std::string(c.screen) == "manifest") {
        set = screens::MakeBlueNoiseSet(16);
        // The origins differ from ink to ink and between x and y, so swapped planes or axes, or an
        // origin lost at a band's edge, can show up in the raster.
        set.xStart = {3, 0, 15, 8};
        set.yStart = {11, 2, 0, 15};
        args += " --screen " + screens::WriteMatrixSet(dir_ / "set", set).string();
    } else {
        set = screens::MakeNamedSet(c.screen);
        args += std::string(" --screen ") + c.screen;
    }
    // Converted only after the branches above have filled the set, origins included, so that the
    // reference uses the matrices the command is given.
    const ThresholdMatrixSet matrices = screens::ToLibrarySet(set);
    // The reference keeps using DefaultTransform, so this case passes only if the transform read
    // from the file prints the same as the built-in one.
    if (c.transformFile) {
        std::string error;
        ASSERT_TRUE(tools::WriteTransformFile(
            (dir_ / "t.vt").string(), tools::BuildDefaultTransformImage(c.engine, 17), &error))
            << error;
        args += " --transform t.vt";
    }
    if (c.nibbles)
        args += " --format nibbles";
    if (c.bandRows)
        args += " --band-rows " + std::to_string(c.bandRows);

    const TransformPtr transform = DefaultTransform(c.engine);
    ASSERT_TRUE(transform);
    Reference ref;
    RECTL destination = c.destination;
    switch (c.mode) {
        case Mode::kOwnSize:
            ref = OwnSize(transform.get(), image, c.nibbles, matrices);
            break;
        case Mode::kScaled:
            args +=
                " --scale " + std::to_string(c.scaleWidth) + "x" + std::to_string(c.scaleHeight);
            ref = Scaled(transform.get(), image, c.scaleWidth, c.scaleHeight, matrices);
            break;
        case Mode::kStretched:
        // Gray goes through the stretching call at every size, so the scaled and own-size cases
        // are restated as rectangles. For 40x30 the command gets --scale, while the reference
        // stretches {0, 0, 61, 37} to {0, 0, 40, 30} with the clip equal to the destination.
        case Mode::kGray: {
            RECTL source = c.source, clip = c.clip;
            if (c.mode == Mode::kGray)
                args += " --gray";
            // A right edge of zero is the default and means that the case gives no rectangles.
            if (c.mode == Mode::kStretched || destination.right != 0) {
                args += " --stretch " + RectArg(source) + " " + RectArg(destination) + " " +
                        RectArg(clip);
            } else if (c.scaleWidth != 0) {
                args += " --scale " + std::to_string(c.scaleWidth) + "x" +
                        std::to_string(c.scaleHeight);
                source = {0, 0, int32_t(kWidth), int32_t(kHeight)};
                destination = clip = {0, 0, int32_t(c.scaleWidth), int32_t(c.scaleHeight)};
            } else {
                source = destination = clip = {0, 0, int32_t(kWidth), int32_t(kHeight)};
            }
            ref = Stretched(transform.get(), image, source, destination, clip,
                            c.mode == Mode::kGray, matrices);
            break;
        }
    }
    ASSERT_NE(ref.word, 0u) << "the library refused the reference call";

    const CliRun run = Run(args);
    ASSERT_EQ(run.exitCode, 0) << args << "\n" << run.out << run.err;
    EXPECT_EQ(PrintedResult(run.out), int64_t{ref.word}) << run.out;
    const std::vector<uint8_t> raster = ReadBytes(dir_ / "out" / "raster.bin");
    ASSERT_EQ(raster.size(), ref.bytes.size());
    EXPECT_TRUE(raster == ref.bytes) << "the raster differs from the library's";
    // A test that compares two empty pages would prove little.
    EXPECT_NE(std::count(raster.begin(), raster.end(), 0), std::ptrdiff_t(raster.size()));
    if (c.mode == Mode::kScaled) {
        // The scaling conversion's result names no inks: the command names those the raster
        // has, before the "; none of" that lists the others.
        const std::string result = run.out.substr(run.out.find("result 0x"));
        // If the phrase is missing, find gives npos and min turns it into the text's length. The
        // name list is then empty, and every inked plane fails the check below instead of substr
        // throwing.
        const size_t has = std::min(result.find("the raster has"), result.size());
        const std::string named = result.substr(has, result.find_first_of(";\n", has) - has);
        const size_t plane = raster.size() / 4;
        const char* names[4] = {"cyan", "magenta", "yellow", "black"};
        for (size_t p = 0; p < 4; ++p) {
            const bool inked = std::any_of(raster.begin() + long(p * plane),
                                           raster.begin() + long((p + 1) * plane),
                                           [](uint8_t b) { return b != 0; });
            // Checks both directions: an ink with dots must be named, and one without must not be.
            EXPECT_EQ(named.find(names[p]) != std::string::npos, inked) << result;
        }
    }
    // Each separation shows the plane's dots in its ink on white.
    const bool gray = c.mode == Mode::kGray;
    const char* files[4] = {"c.png", "m.png", "y.png", "k.png"};
    const size_t rowBytes = c.nibbles ? (ref.width + 1) / 2 : (ref.width + 7) / 8;
    for (int p = gray ? 3 : 0; p < 4; ++p) {
        const RgbImage sep = ReadImage(dir_ / "out" / files[p]);
        ASSERT_EQ(sep.width, ref.width);
        ASSERT_EQ(sep.height, ref.height);
        size_t mismatches = 0;
        for (uint32_t y = 0; y < ref.height; ++y) {
            for (uint32_t x = 0; x < ref.width; ++x) {
                bool dot;
                if (c.nibbles) {
                    // Each byte holds two pixels, the left one in the high half, with cyan as the
                    // top bit of each half. For x = 5 and black (p = 3) that is byte 2, shifted by
                    // 3 - 3 = 0.
                    dot = (ref.bytes[y * rowBytes + x / 2] >> ((x % 2 ? 3 : 7) - p)) & 1;
                } else {
                    // The gray reference holds black alone, so its plane is at index 0 although p
                    // is 3.
                    const size_t plane = gray ? 0 : size_t(p);
                    // The leftmost pixel is the highest bit: x = 10 is in byte 1, shifted by 7 - 2
                    // = 5.
                    dot = (ref.bytes[plane * rowBytes * ref.height + y * rowBytes + x / 8] >>
                           (7 - x % 8)) &
                          1;
                }
                const uint8_t* px = sep.At(x, y);
                const bool inked = !(px[0] == 255 && px[1] == 255 && px[2] == 255);
                // Counted rather than asserted for each pixel, so a wrong file gives one failure
                // with a total.
                mismatches += dot != inked;
            }
        }
        EXPECT_EQ(mismatches, 0u) << files[p];
    }
    if (gray) {
        EXPECT_FALSE(fs::exists(dir_ / "out" / "c.png"));
    }
    // The preview of a page this small shows every dot.
    const RgbImage preview = ReadImage(dir_ / "out" / "preview.png");
    EXPECT_EQ(preview.width, ref.width);
    EXPECT_EQ(preview.height, ref.height);
}

// GoogleTest builds the test names from these, so each case's name must be unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, RenderMatchesLibrary, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veldrina::cli::test

namespace veldrina::cli::test {
namespace {

// A printer profile: the command builds the transform from it as the builder does, with sRGB as
// the source for an image that embeds no profile.
TEST_F(CliTest, RenderThroughAPrinterProfile) {
    const fs::path profile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
    // The profile comes with an installed Ghostscript; without it the test is skipped, not failed.
    if (!fs::exists(profile))
        GTEST_SKIP() << "no CMYK profile at " << profile;
    WriteRgbPng(dir_ / "in.png", MakeTestImage(33, 21, 5));
    const RgbImage image = ReadImage(dir_ / "in.png");
    const CliRun run =
        Run("render in.png -o out --engine b --screen bayer --profile " + profile.string());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;

    tools::BuildOptions options;
    std::string error;
    ASSERT_TRUE(tools::ReadFileBytes(profile.string(), tools::kProfileFile, &options.printerProfile,
                                     &error))
        << error;
    options.engine = Engine::kB;
    std::vector<uint8_t> transformImage;
    ASSERT_TRUE(tools::BuildTransformImage(options, &transformImage, &error)) << error;
    // Made from the same profile and engine as the command's, but through the builder directly, so
    // a difference in the raster points to how the command sets up its transform or its render.
    const TransformPtr transform(CopyColorTransformMToH(transformImage.data()));
    const screens::MatrixSet set = screens::MakeNamedSet("bayer");
    const Reference ref = OwnSize(transform.get(), image, false, screens::ToLibrarySet(set));
    EXPECT_EQ(PrintedResult(run.out), int64_t{ref.word});
    EXPECT_TRUE(ReadBytes(dir_ / "out" / "raster.bin") == ref.bytes);
}

}  // namespace
}  // namespace veldrina::cli::test
