// One conversion of an RGB image to printer raster through the library's exports, chosen by the
// request: own size, scaled, stretched (with clip), or black only; the raster leaves band by
// band, in page order, to the sinks that write it.
#pragma once

#include <any>
#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "image_io.h"
#include "image_reader.h"
#include "progress.h"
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
    // Rows per band; 0 picks about 65536 pixels a band. Own-size and stretched pages are
    // converted a band per library call, each band's matrices starting where they would be
    // during one call for the whole page, so the raster is the same as from a single call. The
    // scaling conversion's rows depend on the whole page's steps: it is one call, cut into bands
    // afterwards for writing.
    uint32_t bandRows = 0;
    // Threads converting bands, each with its own copy of the transform; 0: one per core.
    unsigned jobs = 0;
    // The output surface (scale or stretch) may have no more pixels than this.
    uint64_t maxPixels = kDefaultMaxPixels;
};

// The raster's shape. Planes: rows of `rowBytes` bytes, leftmost pixel in the most significant
// bit, four planes C, M, Y, K (K alone when black only). Nibbles: rows of `rowBytes` bytes, two
// pixels per byte, C M Y K in bits 7..4 of the first pixel and 3..0 of the second.
struct RasterGeometry {
    uint32_t width = 0;
    uint32_t height = 0;
    OutputFormat format = OutputFormat::kPlanes;
    bool blackOnly = false;
    size_t rowBytes = 0;

    // Planes held (4, or 1 when black only); 1 for nibbles.
    int Planes() const { return format == OutputFormat::kNibbles || blackOnly ? 1 : 4; }
    // Whether the pixel has a dot of ink `ink` (0 C .. 3 K) in rows laid out as above, where
    // `planeBytes` is the distance between two planes.
    bool Dot(const uint8_t* rows, size_t planeBytes, int ink, uint32_t x, uint32_t y) const;
};

// Rows [y0, y0 + rows) of the raster: the rows of each plane held, plane after plane, or the
// nibble rows.
struct RasterBand {
    uint32_t y0 = 0;
    uint32_t rows = 0;
    std::vector<uint8_t> bytes;

    size_t PlaneBytes(const RasterGeometry& g) const { return g.rowBytes * rows; }
    bool Dot(const RasterGeometry& g, int ink, uint32_t x, uint32_t y) const {
        return g.Dot(bytes.data(), PlaneBytes(g), ink, x, y - y0);
    }
};

// Where the raster goes. Digest runs on a converting thread as soon as a band is converted (the
// work that can be done out of order: counting, reducing); Write runs on the sink's own thread,
// band after band in page order, with what Digest returned; Finish after the last band.
class RasterSink {
  public:
    virtual ~RasterSink() = default;
    virtual std::any Digest(const RasterBand&) const { return {}; }
    virtual void Write(const RasterBand& band, const std::any& digest) = 0;
    virtual void Finish() {}
};

// The raster of a request for an image of this size, or std::runtime_error naming what is out
// of range (sizes and rectangles; the output beyond the request's pixel limit).
RasterGeometry CheckRequest(uint32_t width, uint32_t height, const RenderRequest& request);

struct RenderResult {
    uint32_t word = 0;  // the library's result word (several calls: combined as one call's)
    const char* entryPoint = "";
    // The scaling conversion returns 1 on success with no ink bits; for it, the inks are read
    // from the raster and kept here in the result word's bit positions.
    bool wordHasInks = true;
    uint32_t rasterInks = 0;
    RasterGeometry geometry;
};

// The threshold matrices of a render, which may still be in the making when it starts (the
// blue-noise set takes a while to make): the converting threads wait for them, the decoding
// does not.
using MatrixSource = std::shared_future<ThresholdMatrixSet>;
MatrixSource ReadyMatrices(const ThresholdMatrixSet& matrices);

// Converts the rows of `source` as the request says through copies of `transformImage` (one
// per thread) and hands every band to every sink. Own-size pages are decoded band by band as
// the bands are converted; scaled and stretched ones read the whole source first, since any
// band may need any of its rows. `progress` may be null.
RenderResult Render(const std::vector<uint8_t>& transformImage, RgbRowSource& source,
                    const RenderRequest& request, const MatrixSource& matrices,
                    const std::vector<RasterSink*>& sinks, ProgressLine* progress);

// The whole raster in memory, for small pages and tests.
struct Raster {
    RasterGeometry geometry;
    std::vector<uint8_t> bytes;  // as raster.bin holds it: plane after plane, or nibble rows

    size_t PlaneBytes() const { return geometry.rowBytes * geometry.height; }
    bool Dot(int ink, uint32_t x, uint32_t y) const {
        return geometry.Dot(bytes.data(), PlaneBytes(), ink, x, y);
    }
};

class RasterCollector : public RasterSink {
  public:
    explicit RasterCollector(const RasterGeometry& geometry);
    void Write(const RasterBand& band, const std::any&) override;
    const Raster& raster() const { return raster_; }

  private:
    Raster raster_;
};

// The result in words, e.g. "dots of cyan, magenta and black".
std::string DescribeResult(const RenderResult& result);

}  // namespace veldrina::cli
