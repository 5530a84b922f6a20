#include "cli_support.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

namespace veldrina::cli::test {

namespace fs = std::filesystem;

void CliTest::SetUp() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    // The process id keeps test programs that run side by side apart. A directory left under the
    // same name is cleared first, so old output cannot pass for new.
    dir_ = fs::temp_directory_path() / ("veldrina_cli_" + std::to_string(getpid()) + "_" + name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
}

void CliTest::TearDown() {
    // After a failure the directory stays, with the inputs, outputs and both captured streams, for
    // a look by hand.
    if (!HasFailure())
        fs::remove_all(dir_);
}

CliRun CliTest::Run(const std::string& args) const {
    const fs::path out = dir_ / "stdout.txt", err = dir_ / "stderr.txt";
    // The shell splits args at spaces, so one string can carry several options. The cd happens in
    // the child only, and the absolute paths of the two capture files do not depend on it.
    const std::string command = "cd '" + dir_.string() + "' && " + VELDRINA_CLI + " " + args +
                                " >'" + out.string() + "' 2>'" + err.string() + "' </dev/null";
    const int status = std::system(command.c_str());
    CliRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    auto slurp = [](const fs::path& p) {
        std::ifstream f(p);
        return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    };
    run.out = slurp(out);
    run.err = slurp(err);
    return run;
}

RgbImage MakeTestImage(uint32_t width, uint32_t height, uint32_t seed) {
    RgbImage image{width, height, std::vector<uint8_t>(size_t{width} * height * 3)};
    std::mt19937 random(seed);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = image.At(x, y);
            p[0] = static_cast<uint8_t>(255 * x / std::max<uint32_t>(width - 1, 1));
            p[1] = static_cast<uint8_t>(255 * y / std::max<uint32_t>(height - 1, 1));
            p[2] = static_cast<uint8_t>((x * 7 + y * 5) & 0xFF);
            if (random() % 11 == 0) {
                const uint32_t pick = random() % 6;
                const uint8_t colours[6][3] = {{255, 0, 0}, {0, 255, 0},     {0, 0, 255},
                                               {0, 0, 0},   {255, 255, 255}, {128, 128, 128}};
                std::copy_n(colours[pick], 3, p);
            }
        }
    }
    // A flat patch of skin and one of deep blue.
    for (uint32_t y = height / 4; y < height / 2; ++y) {
        // Drawn after the speckles so that the patches stay flat. At 20 x 10, skin fills x 4..5, y
        // 2..4 and blue, mirrored through the centre, x 14..15, y 5..7.
        for (uint32_t x = width / 5; x < width / 3; ++x) {
            uint8_t* p = image.At(x, y);
            p[0] = 224, p[1] = 172, p[2] = 138;
            uint8_t* q = image.At(width - 1 - x, height - 1 - y);
            q[0] = 20, q[1] = 30, q[2] = 140;
        }
    }
    return image;
}

RgbImage Flat(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b) {
    RgbImage image{width, height, std::vector<uint8_t>(size_t{width} * height * 3)};
    for (size_t i = 0; i < size_t{width} * height; ++i) {
        image.pixels[i * 3] = r, image.pixels[i * 3 + 1] = g, image.pixels[i * 3 + 2] = b;
    }
    return image;
}

std::vector<uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)),
                                std::istreambuf_iterator<char>());
}

std::vector<PngChunk> ReadPngChunks(const fs::path& path) {
    const std::vector<uint8_t> file = ReadBytes(path);
    std::vector<PngChunk> chunks;
    for (size_t at = 8; at + 12 <= file.size();) {
        const size_t length = size_t{file[at]} << 24 | size_t{file[at + 1]} << 16 |
                              size_t{file[at + 2]} << 8 | file[at + 3];
        if (length > file.size() - at - 12)
            break;
        PngChunk chunk;
        chunk.type.assign(file.begin() + long(at) + 4, file.begin() + long(at) + 8);
        chunk.data.assign(file.begin() + long(at) + 8, file.begin() + long(at + 8 + length));
        chunks.push_back(std::move(chunk));
        at += 12 + length;
    }
    return chunks;
}

TransformPtr DefaultTransform(tools::Engine engine) {
    const std::vector<uint8_t> image = tools::BuildDefaultTransformImage(engine, 17);
    return TransformPtr(CopyColorTransformMToH(image.data()));
}

Raster RenderInMemory(const RgbImage& image, const RenderRequest& request,
                      const ThresholdMatrixSet& matrices, RenderResult* result) {
    MemoryRowSource source(image);
    RasterCollector collector(CheckRequest(image.width, image.height, request));
    *result = Render(tools::BuildDefaultTransformImage(tools::Engine::kA, 17), source, request,
                     ReadyMatrices(matrices), {&collector}, nullptr);
    return collector.raster();
}

int64_t PrintedResult(const std::string& out) {
    const size_t at = out.find("result 0x");
    if (at == std::string::npos)
        return -1;
    // The digits start 9 characters in, and parsing stops at the first character that is not hex:
    // "1F: ..." gives 31. Eight digits at most fit an int64_t, so no printed word can look like
    // -1.
    return std::stoll(out.substr(at + 9, 8), nullptr, 16);
}

Reference OwnSize(ColorTransform* t, const RgbImage& image, bool nibbles,
                  const ThresholdMatrixSet& set) {
    std::vector<uint8_t> rgb = image.pixels;
    Reference ref{0, {}, image.width, image.height};
    // Nibbles pack two pixels to a byte, planes eight, both rounded up: a width of 21 takes 11
    // bytes or 3 per plane.
    const size_t rowBytes = nibbles ? (image.width + 1) / 2 : (image.width + 7) / 8;
    ref.bytes.assign(rowBytes * image.height * (nibbles ? 1 : 4), 0);
    ref.word = TranslateRGBBitmapToBinary(t, rgb.data(), 1, int32_t(image.width),
                                          int32_t(image.height), int32_t(image.width * 3),
                                          ref.bytes.data(), nibbles ? 1 : 4, &set, 0);
    return ref;
}

// The leftmost pixel is the top bit: x = 9 is bit 6 of byte 1. Padding bits past width are not
// counted.
uint64_t CountDots(const uint8_t* plane, size_t rowBytes, uint32_t width, uint32_t height) {
    uint64_t dots = 0;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x)
            dots += (plane[y * rowBytes + x / 8] >> (7 - x % 8)) & 1;
    }
    return dots;
}

}  // namespace veldrina::cli::test
