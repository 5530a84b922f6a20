// One conversion of an RGB image to printer raster through the library's exports, chosen by the
// request: own size, scaled, stretched (with clip), or black only.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "image_io.h"
#include "veldrina/veldrina.h"

namespace veldrina::cli {

enum class OutputFormat { kPlanes, kNibbles };

struct RenderRequest {
    OutputFormat format = OutputFormat::kPlanes;
    // Output size for TranslateRGBBitmapToBinaryWithScaling.
    std::optional<std::pair<uint32_t, uint32_t>> scale;
    // Source, destination and clip rectangles for the stretched conversions; the surface is the
    // smallest one from (0, 0) that holds the destination rectangle.
    struct Stretch {
        RECTL source, destination, clip;
    };
    std::optional<Stretch> stretch;
    bool gray = false;  // black only: TranslateStretchRGBBitmapToGrayBinary
    // Rows per call to the library; 0 picks about a quarter of a million pixels per call. The
    // conversions at own size and the stretched ones are cut into bands of rows (the stretched
    // ones by their clip), each band starting its matrices where the whole page would be, so
    // the raster is the same as from a single call.
    uint32_t bandRows = 0;
};

// The raster as the library wrote it. Planes: four planes of `planeSize` bytes one after the
// other (for a black-only conversion only the K plane is written), rows of `rowBytes` bytes,
// leftmost pixel in the most significant bit. Nibbles: rows of `rowBytes` bytes, two pixels per
// byte, C M Y K in bits 7..4 of the first pixel and 3..0 of the second.
struct Raster {
    uint32_t width = 0;
    uint32_t height = 0;
    OutputFormat format = OutputFormat::kPlanes;
    bool blackOnly = false;
    size_t rowBytes = 0;
    size_t planeSize = 0;
    std::vector<uint8_t> bytes;

    bool Dot(int plane, uint32_t x, uint32_t y) const;
    // Bytes of the raster the library actually produced (the K plane alone when black only).
    const uint8_t* Produced() const;
    size_t ProducedSize() const;
};

struct RenderResult {
    uint32_t word = 0;  // the library's result word (several calls: combined as one call's)
    Raster raster;
    const char* entryPoint = "";
    // The scaling conversion returns 1 on success with no ink bits; for it, the inks are read
    // from the raster and kept here in the result word's bit positions.
    bool wordHasInks = true;
    uint32_t rasterInks = 0;
};

// Called with the fraction done after each band.
using Progress = std::function<void(double)>;

// Checks the request against the image (sizes, rectangles); throws std::runtime_error naming
// what is out of range. Render calls it first.
void CheckRequest(const RgbImage& image, const RenderRequest& request);

RenderResult Render(ColorTransform* transform, const RgbImage& image, const RenderRequest& request,
                    const ThresholdMatrixSet& matrices, const Progress& progress);

// The result in words, e.g. "dots of cyan, magenta and black".
std::string DescribeResult(const RenderResult& result);

}  // namespace veldrina::cli
