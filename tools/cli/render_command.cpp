#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "commands.h"
#include "file_reader.h"
#include "preview.h"
#include "test_chart.h"
#include "threshold_matrix.h"
#include "transform_check.h"

namespace veldrina::cli {

namespace {

namespace fs = std::filesystem;

constexpr const char* kPlaneNames[4] = {"cyan", "magenta", "yellow", "black"};
constexpr const char* kPlaneFiles[4] = {"c.png", "m.png", "y.png", "k.png"};

// Progress on a terminal only, and only once a page has taken more than a moment.
class ProgressLine {
  public:
    ProgressLine() : enabled_(isatty(STDOUT_FILENO) != 0), start_(Clock::now()) {}
    ~ProgressLine() { Finish(); }

    void Update(double fraction) {
        char text[32];
        std::snprintf(text, sizeof text, "converting %3d %%",
                      static_cast<int>(fraction * 100.0 + 0.5));
        Show(text);
    }

    // What the command is doing now, for the steps after the conversion.
    void Stage(const char* text) { Show(text); }

    void Finish() {
        if (shown_) {
            std::printf("\r%*s\r", kWidth, "");
            std::fflush(stdout);
        }
        shown_ = false;
    }

  private:
    using Clock = std::chrono::steady_clock;
    static constexpr int kWidth = 40;

    void Show(const char* text) {
        if (!enabled_)
            return;
        if (!shown_ && Clock::now() - start_ < std::chrono::milliseconds(300))
            return;
        shown_ = true;
        std::printf("\r  %-*s", kWidth - 2, text);
        std::fflush(stdout);
    }

    bool enabled_;
    bool shown_ = false;
    Clock::time_point start_;
};

// Rows of packed bits of one plane, whatever the raster's format.
std::vector<uint8_t> PlaneRows(const Raster& raster, int plane, size_t* rowBytes) {
    if (raster.format == OutputFormat::kPlanes) {
        *rowBytes = raster.rowBytes;
        const auto* start = raster.bytes.data() + size_t(plane) * raster.planeSize;
        return {start, start + raster.planeSize};
    }
    *rowBytes = (size_t{raster.width} + 7) / 8;
    std::vector<uint8_t> rows(*rowBytes * raster.height, 0);
    for (uint32_t y = 0; y < raster.height; ++y) {
        for (uint32_t x = 0; x < raster.width; ++x) {
            if (raster.Dot(plane, x, y))
                rows[y * *rowBytes + x / 8] |= uint8_t(0x80 >> (x % 8));
        }
    }
    return rows;
}

void WriteRawRaster(const fs::path& dir, const RenderResult& result) {
    const Raster& raster = result.raster;
    {
        std::ofstream file(dir / "raster.bin", std::ios::binary);
        file.write(reinterpret_cast<const char*>(raster.Produced()),
                   static_cast<std::streamsize>(raster.ProducedSize()));
        if (!file)
            throw std::runtime_error((dir / "raster.bin").string() + ": cannot write");
    }
    nlohmann::json info;
    info["entryPoint"] = result.entryPoint;
    info["result"] = result.word;
    info["width"] = raster.width;
    info["height"] = raster.height;
    info["format"] = raster.format == OutputFormat::kPlanes ? "planes" : "nibbles";
    info["rowBytes"] = raster.rowBytes;
    if (raster.format == OutputFormat::kPlanes) {
        info["planeSize"] = raster.planeSize;
        info["planes"] = raster.blackOnly ? nlohmann::json::array({"K"})
                                          : nlohmann::json::array({"C", "M", "Y", "K"});
    } else {
        info["pixelBits"] = "C M Y K in bits 7-4 of the first pixel, 3-0 of the second";
    }
    info["bitOrder"] = "leftmost pixel in the most significant bit; 1 is a dot";
    std::ofstream(dir / "raster.json") << info.dump(2) << '\n';
}

}  // namespace

int RunRender(const RenderCommand& command) {
    const bool chart = command.input.empty();
    const RgbImage input = chart ? MakeTestChart() : ReadImage(command.input);
    CheckRequest(input, command.request);

    TransformChoice choice = command.transform;
    choice.inputFile = command.input;
    std::string transformText;
    const std::vector<uint8_t> image = LoadTransformImage(choice, &transformText);
    const TransformPtr transform = MakeTransform(image);

    const screens::MatrixSet set = screens::LoadMatrixSet(command.screen);
    const ThresholdMatrixSet matrices = screens::ToLibrarySet(set);

    std::printf("rendering %s (%u x %u) through the %s, %s screens\n",
                chart ? "the built-in test chart" : command.input.c_str(), input.width,
                input.height, transformText.c_str(), set.kind.c_str());
    std::fflush(stdout);

    ProgressLine progress;
    const RenderResult result = Render(transform.get(), input, command.request, matrices,
                                       [&](double fraction) { progress.Update(fraction); });
    const Raster& raster = result.raster;

    const fs::path dir = command.outputDir;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec)
        throw std::runtime_error(dir.string() + ": cannot create: " + ec.message());
    progress.Stage("writing the separations");
    if (chart) {
        WriteRgbPng(dir / "chart.png", input);
    }
    const uint64_t pixels = uint64_t{raster.width} * raster.height;
    std::string coverage;
    for (int p = raster.blackOnly ? 3 : 0; p < 4; ++p) {
        size_t rowBytes = 0;
        const std::vector<uint8_t> rows = PlaneRows(raster, p, &rowBytes);
        WriteBitPng(dir / kPlaneFiles[p], raster.width, raster.height, rows.data(), rowBytes,
                    {255, 255, 255}, kInkColours[size_t(p)]);
        uint64_t dots = 0;
        for (uint32_t y = 0; y < raster.height; ++y) {
            for (uint32_t x = 0; x < raster.width; ++x)
                dots += (rows[y * rowBytes + x / 8] >> (7 - x % 8)) & 1;
        }
        char text[64];
        std::snprintf(text, sizeof text, "%s%s %.2f %%", coverage.empty() ? "" : ", ",
                      kPlaneNames[p], 100.0 * double(dots) / double(pixels));
        coverage += text;
    }
    WriteRawRaster(dir, result);
    if (command.preview) {
        progress.Stage("simulating the print");
        // A printer profile's own dots, where it describes them; else the built-in inks.
        tools::InkTable profileInks{};
        std::vector<uint8_t> profile;
        std::string error;
        const bool fromProfile = !command.transform.printerProfile.empty() &&
                                 tools::ReadFileBytes(command.transform.printerProfile,
                                                      tools::kProfileFile, &profile, &error) &&
                                 tools::InkTableOfProfile(profile, &profileInks, &error);
        const RgbImage preview =
            MakePreview(input, command.request, raster, fromProfile ? &profileInks : nullptr);
        progress.Stage("writing preview.png");
        WriteRgbPng(dir / "preview.png", preview);
    }
    progress.Finish();

    std::printf("%s -> %u x %u %s raster\n", result.entryPoint, raster.width, raster.height,
                raster.format == OutputFormat::kPlanes ? "four-plane" : "packed 4-bit");
    std::printf("result 0x%02X: %s\n", result.word, DescribeResult(result).c_str());
    std::printf("ink coverage: %s\n", coverage.c_str());
    std::printf("wrote %s: %s%s, raster.bin, raster.json%s\n", dir.string().c_str(),
                chart ? "chart.png, " : "",
                raster.blackOnly ? "k.png" : "c.png, m.png, y.png, k.png",
                command.preview ? ", preview.png" : "");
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
            svg.close();
            fs::remove(plot);
            throw std::runtime_error(file + ": too short to plot its tables");
        }
        std::printf("wrote %s\n", plot.c_str());
    }
    return static_cast<int>(verdict);
}

std::pair<uint32_t, uint32_t> ParseSize(const std::string& text) {
    unsigned long w = 0, h = 0;
    char sep = 0;
    int used = 0;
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
        if (x < -(1L << 30) || x > (1L << 30)) {
            throw std::runtime_error("rectangle '" + text + "' has a coordinate out of range");
        }
    }
    return {int32_t(v[0]), int32_t(v[1]), int32_t(v[2]), int32_t(v[3])};
}

}  // namespace veldrina::cli
