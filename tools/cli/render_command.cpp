/*
 * Carries out the tool's commands: rendering an image to printer raster, writing a screen set,
 * building a transform file, and inspecting one. The render checks its inputs, opens every output
 * as a sink, lets Render push the bands through them, and prints a summary once the files are
 * complete. Errors travel as exceptions, while the returned integers serve as exit statuses. Two
 * parsers turn size and rectangle text into numbers and refuse anything left over after them.
 */
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <iostream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "commands.h"
#include "file_reader.h"
#include "image_reader.h"
#include "preview.h"
#include "raster_files.h"
#include "test_chart.h"
#include "threshold_matrix.h"
#include "transform_check.h"

namespace veldrina::cli {

namespace {

namespace fs = std::filesystem;

// Both tables are indexed by ink number, 0 for cyan to 3 for black, the numbering
// RasterGeometry::Dot uses.
constexpr const char* kPlaneNames[4] = {"cyan", "magenta", "yellow", "black"};
constexpr const char* kPlaneFiles[4] = {"c.png", "m.png", "y.png", "k.png"};

// The files a render writes, removed again when it fails part way.
class OutputFiles {
  public:
    // Must be declared before the objects that write the files: locals are destroyed in reverse
    // order, so the writers are gone before the destructor here removes their paths.
    explicit OutputFiles(fs::path dir) : dir_(std::move(dir)) {}
    ~OutputFiles() {
        if (!kept_) {
            // The error_code overload keeps a failed removal from throwing out of a destructor,
            // which would end the program during unwinding. A path that was never created is no
            // error either.
            std::error_code ec;
            for (const fs::path& path : paths_)
                fs::remove(path, ec);
        }
    }
    // The path is recorded before the caller opens it, so a file whose writer fails half way is
    // already on the list.
    fs::path Add(const char* name) { return paths_.emplace_back(dir_ / name); }
    void Keep() { kept_ = true; }

  private:
    fs::path dir_;
    std::vector<fs::path> paths_;
    bool kept_ = false;
};

}  // namespace

// Inputs are checked before the output directory is touched, and the sinks exist before Render
// starts. An exception before Keep removes the files added so far; the directory stays.
int RunRender(const RenderCommand& command) {
    ProgressLine progress(stderr, !command.quiet && isatty(STDERR_FILENO) != 0);
    // The blue-noise set takes a quarter of a second to make: it is made while the first bands
    // are decoded. The others load at once, so that a bad manifest stops the render here.
    screens::MatrixSet set;
    // Declared after the set because the async task writes into it by reference. Destroying the
    // last future of an async task waits for that task, so an early exception cannot leave the
    // thread writing to a dead set.
    MatrixSource matrices;
    std::string kind = command.screen;
    if (command.screen == "bluenoise") {
        // The set belongs to this task until the future is ready, which is why the screen's name
        // comes from the command here and not from the set. An exception in the task is rethrown
        // where the future is read.
        matrices = std::async(std::launch::async, [&set] {
                       set = screens::MakeNamedSet("bluenoise");
                       return screens::ToLibrarySet(set);
                   }).share();
    } else {
        set = screens::LoadMatrixSet(command.screen);
        kind = set.kind;
        matrices = ReadyMatrices(screens::ToLibrarySet(set));
    }
    const bool chart = command.input.empty();
    const RgbImage chartImage = chart ? MakeTestChart() : RgbImage{};
    std::unique_ptr<RgbRowSource> source;
    if (chart) {
        source = std::make_unique<MemoryRowSource>(chartImage);
    } else {
        source = std::make_unique<ImageReader>(command.input, command.request.maxPixels);
    }
    const RasterGeometry geometry =
        CheckRequest(source->Width(), source->Height(), command.request);

    // Copied because the command is const and the choice also needs the input path, which is empty
    // for the built-in chart.
    TransformChoice choice = command.transform;
    choice.inputFile = command.input;
    std::string transformText;
    const std::vector<uint8_t> image = LoadTransformImage(choice, &transformText);
    MakeTransform(image);  // refused here, before any output, if the library refuses it

    std::printf("rendering %s (%u x %u) through the %s, %s screens\n",
                chart ? "the built-in test chart" : command.input.c_str(), source->Width(),
                source->Height(), transformText.c_str(), kind.c_str());
    // Pushes the line out before the long conversion starts, even when stdout is a pipe and fully
    // buffered.
    std::fflush(stdout);

    const fs::path dir = command.outputDir;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec)
        throw std::runtime_error(dir.string() + ": cannot create: " + ec.message());
    OutputFiles files(dir);
    if (chart)
        WriteRgbPng(files.Add("chart.png"), chartImage);

    RawRasterSink raw(files.Add("raster.bin"), geometry);
    std::vector<std::unique_ptr<SeparationSink>> separations;
    // Black only starts at ink 3, so k.png is the sole separation; otherwise all four are made.
    for (int ink = geometry.blackOnly ? 3 : 0; ink < 4; ++ink) {
        separations.push_back(std::make_unique<SeparationSink>(
            files.Add(kPlaneFiles[ink]), geometry, ink, tools::kInkColours[size_t(ink)]));
    }
    // Holds plain pointers; the sinks are locals of this function and so outlive the Render call.
    std::vector<RasterSink*> sinks{&raw};
    for (const auto& s : separations)
        sinks.push_back(s.get());
    const uint32_t factor = PreviewFactor(geometry, command.preview.longestSide);
    // A printer profile's own dots, where it describes them; else the built-in inks.
    InkTable inks = command.preview.inks;
    if (command.writePreview && !command.transform.printerProfile.empty()) {
        std::vector<uint8_t> profile;
        std::string error;
        tools::InkTable profileInks{};
        // When the profile cannot be read or yields no inks, the preview keeps the inks from the
        // command and the render goes on.
        if (tools::ReadFileBytes(command.transform.printerProfile, tools::kProfileFile, &profile,
                                 &error) &&
            tools::InkTableOfProfile(profile, &profileInks, &error))
            inks = profileInks;
    }
    // The preview is deflated in pieces on the converting threads as its rows are finished.
    const RowDeflater deflater(kFastPngLevel);
    std::optional<DeflatedPngWriter> previewPng;
    std::optional<PreviewSink> preview;
    if (command.writePreview) {
        // Rounds up so that a partial last cell still gets a pixel: 1001 dots at factor 4 give
        // (1001 + 3) / 4 = 251.
        const uint32_t pw = (geometry.width + factor - 1) / factor;
        const uint32_t ph = (geometry.height + factor - 1) / factor;
        previewPng.emplace(files.Add("preview.png"), pw, ph);
        preview.emplace(geometry, factor, inks, PreviewPng(*previewPng, deflater));
        sinks.push_back(&*preview);
    }

    const RenderResult result = Render(image, *source, command.request, matrices, sinks, &progress);
    if (previewPng)
        previewPng->Finish();
    WriteRasterJson(files.Add("raster.json"), result);
    progress.Finish();
    // Reached only when every file is written; from here on the destructor leaves them alone.
    files.Keep();

    // Widened before multiplying: 70000 x 70000 is 4,900,000,000, more than 32 bits hold.
    const uint64_t pixels = uint64_t{geometry.width} * geometry.height;
    std::string coverage;
    for (const auto& s : separations) {
        char text[64];
        std::snprintf(text, sizeof text, "%s%s %.2f %%", coverage.empty() ? "" : ", ",
                      kPlaneNames[s->Ink()], 100.0 * double(s->Dots()) / double(pixels));
        coverage += text;
    }
    std::printf("%s -> %u x %u %s raster\n", result.entryPoint, geometry.width, geometry.height,
                geometry.format == OutputFormat::kPlanes ? "four-plane" : "packed 4-bit");
    std::printf("result 0x%02X: %s\n", result.word, DescribeResult(result).c_str());
    std::printf("ink coverage: %s\n", coverage.c_str());
    std::string previewText;
    if (preview) {
        previewText = ", preview.png (" + std::to_string(preview->Width()) + " x " +
                      std::to_string(preview->Height()) + ", " + std::to_string(factor) + " x " +
                      std::to_string(factor) + " dots a pixel)";
    }
    std::printf("wrote %s: %s%s, raster.bin, raster.json%s\n", dir.string().c_str(),
                chart ? "chart.png, " : "",
                geometry.blackOnly ? "k.png" : "c.png, m.png, y.png, k.png", previewText.c_str());
    // The files have been kept by now, so a zero result changes the exit status but leaves them in
    // place.
    if (result.word == 0) {
        std::fprintf(stderr, "veldrina: the conversion failed (result 0)\n");
        return 1;
    }
    return 0;
}

int RunScreens(const ScreensCommand& command) {
    const screens::MatrixSet set = screens::MakeNamedSet(command.kind);
    const fs::path manifest = screens::WriteMatrixSet(command.outputDir, set);
    std::printf("wrote %s (%s: C %ux%u, M %ux%u, Y %ux%u, K %ux%u, polarity %u)\n",
                manifest.string().c_str(), set.kind.c_str(), set.planes[0].width,
                set.planes[0].height, set.planes[1].width, set.planes[1].height,
                set.planes[2].width, set.planes[2].height, set.planes[3].width,
                set.planes[3].height, set.polarity);
    return 0;
}

int RunBuildTransform(const tools::BuildOptions& options, const std::string& output) {
    std::vector<uint8_t> image;
    std::string error;
    if (!tools::BuildTransformImage(options, &image, &error)) {
        throw std::runtime_error("cannot build the transform: " + error);
    }
    // Runs before the write, so an exception from it leaves the output path untouched.
    CheckTransformUsable(image);
    if (!tools::WriteTransformFile(output, image, &error)) {
        throw std::runtime_error(output + ": " + error);
    }
    std::printf("wrote %s (%zu bytes)\n", output.c_str(), image.size());
    return 0;
}

int RunInspect(const std::string& file, const std::string& plot) {
    std::vector<uint8_t> image;
    std::string error;
    if (!tools::ReadFileBytes(file, tools::kTransformFile, &image, &error))
        throw std::runtime_error(error);
    const tools::TransformDiagnosis diagnosis = tools::DiagnoseTransform(image);
    if (!diagnosis.isTransform)
        throw std::runtime_error(file + ": not a transform file: " + diagnosis.notTransform);
    const tools::InspectVerdict verdict = tools::InspectTransform(image, std::cout);
    if (!plot.empty()) {
        std::ofstream svg(plot);
        if (!svg)
            throw std::runtime_error(plot + ": cannot create");
        if (!tools::PlotTransformSvg(image, svg)) {
            // Closed before removal so that no open stream still refers to the partial plot.
            svg.close();
            fs::remove(plot);
            throw std::runtime_error(file + ": too short to plot its tables");
        }
        std::printf("wrote %s\n", plot.c_str());
    }
    // The verdict's numeric value becomes the exit status, so renumbering the enum changes what
    // callers of the tool see.
    return static_cast<int>(verdict);
}

std::pair<uint32_t, uint32_t> ParseSize(const std::string& text) {
    unsigned long w = 0, h = 0;
    char sep = 0;
    int used = 0;
    // %n stores how many characters were read and is not counted in the return value, hence 3.
    // "640x480" gives 7, its full length, while "640x480px" also gives 7 but has 9 characters and
    // is refused. The search for '-' is needed because %lu accepts a minus sign and wraps the
    // value. Zero passes here.
    if (std::sscanf(text.c_str(), "%lu%c%lu%n", &w, &sep, &h, &used) != 3 ||
        size_t(used) != text.size() || (sep != 'x' && sep != ',' && sep != 'X') ||
        text.find('-') != std::string::npos || w > 0xFFFFFFFFul || h > 0xFFFFFFFFul) {
        throw std::runtime_error("size '" + text + "' is not WIDTHxHEIGHT");
    }
    return {uint32_t(w), uint32_t(h)};
}

RECTL ParseRect(const std::string& text) {
    long v[4] = {};
    int used = 0;
    if (std::sscanf(text.c_str(), "%ld,%ld,%ld,%ld%n", &v[0], &v[1], &v[2], &v[3], &used) != 4 ||
        size_t(used) != text.size()) {
        throw std::runtime_error("rectangle '" + text + "' is not LEFT,TOP,RIGHT,BOTTOM");
    }
    for (long x : v) {
        // Tested while still long, before the narrowing to int32_t below. Both ends, -1073741824
        // and 1073741824, are accepted; the order of the edges is not looked at here.
        if (x < -(1L << 30) || x > (1L << 30)) {
            throw std::runtime_error("rectangle '" + text + "' has a coordinate out of range");
        }
    }
    return {int32_t(v[0]), int32_t(v[1]), int32_t(v[2]), int32_t(v[3])};
}

}  // namespace veldrina::cli
