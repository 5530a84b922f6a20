// Running the `veldrina` command from a test, and the inputs and references the tests share.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "image_io.h"
#include "render.h"
#include "transform_builder.h"
#include "transform_source.h"
#include "veldrina/veldrina.h"

namespace veldrina::cli::test {

struct CliRun {
    int exitCode = -1;  // -1 when the process died of a signal
    std::string out;
    std::string err;
};

// A fresh directory per test, removed afterwards.
class CliTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Runs `veldrina ARGS` in the test's directory.
    CliRun Run(const std::string& args) const;

    std::filesystem::path dir_;
};

// Smooth ramps in three directions with speckles of saturated colour and a few flat patches:
// every pixel differs from its neighbours in a way that shows misplaced rows or columns.
RgbImage MakeTestImage(uint32_t width, uint32_t height, uint32_t seed);

RgbImage Flat(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b);

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path);

// The chunks of a PNG file in order: type and data (the file's CRCs are not checked here).
struct PngChunk {
    std::string type;
    std::vector<uint8_t> data;
};
std::vector<PngChunk> ReadPngChunks(const std::filesystem::path& path);

// The relocated built-in transform, as the command builds it.
TransformPtr DefaultTransform(tools::Engine engine);

// Render on the page in memory through the built-in transform of engine A, bands and threads as
// the request says; the whole raster.
Raster RenderInMemory(const RgbImage& image, const RenderRequest& request,
                      const ThresholdMatrixSet& matrices, RenderResult* result);

// The result word the command printed ("result 0x1F: ..."), or -1.
int64_t PrintedResult(const std::string& out);

// What the library writes when called once for the whole page.
struct Reference {
    uint32_t word = 0;
    std::vector<uint8_t> bytes;  // as raster.bin holds it
    uint32_t width = 0, height = 0;
};

// TranslateRGBBitmapToBinary on the whole image, from three-byte pixels (the command passes
// four-byte ones).
Reference OwnSize(ColorTransform* t, const RgbImage& image, bool nibbles,
                  const ThresholdMatrixSet& set);

// Dot count of plane `plane` in a four-plane buffer of `planeSize`-byte planes.
uint64_t CountDots(const uint8_t* plane, size_t rowBytes, uint32_t width, uint32_t height);

}  // namespace veldrina::cli::test
