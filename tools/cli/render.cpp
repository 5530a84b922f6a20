#include "render.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "band_pipeline.h"
#include "byte_size.h"
#include "threshold_matrix.h"
#include "transform_source.h"

namespace veldrina::cli {

namespace {

constexpr uint32_t kInkBits = 0x1E;  // C 0x02, M 0x04, Y 0x08, K 0x10
constexpr uint32_t kSuccessBit = 0x01;
constexpr size_t kBandPixels = 1 << 16;          // pixels per band when the request leaves it open
constexpr int32_t kMaxScaledSourceWidth = 4800;  // wider sources are not scaled by the library
constexpr int32_t kSourceLayoutRgb = 1;          // three bytes R, G, B
constexpr int32_t kSourceLayoutRgbx = 2;         // four bytes R, G, B, unused
constexpr int32_t kKindNibbles = 1;
constexpr int32_t kKindPlanes = 4;
constexpr uint32_t kDibTopDownBgrx = 32;  // 32 bits per pixel, BI_RGB: blue in the low byte
// Bands in memory at once: one per converting thread, being converted or decoded for it, and a
// few more for the writers; converted bands waiting for a writer that is slower than the
// converters only cost memory (a JPEG page with its preview: 24 MB with three bands per thread
// in flight, 20 MB with these).
constexpr size_t kBandsAheadPerJob = 1;
constexpr size_t kBandsInFlightPerJob = 1;
constexpr size_t kBandsInFlightForWriters = 4;

std::string RectText(const RECTL& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

// Ink bits (as in the result word) of the dots in a band: used for a band whose call reported
// failure, whose dots still count for the page, as in one call.
uint32_t InkBitsOfBand(const RasterGeometry& g, const RasterBand& band) {
    uint32_t bits = 0;
    for (int ink = 0; ink < 4; ++ink) {
        // The row loop ends once this ink's bit is set, since the break leaves only the column
        // loop. An ink without dots costs a scan of the whole band.
        for (uint32_t y = band.y0; y < band.y0 + band.rows && (bits & (2u << ink)) == 0; ++y) {
            for (uint32_t x = 0; x < g.width; ++x) {
                if (band.Dot(g, ink, x, y)) {
                    bits |= 2u << ink;
                    break;
                }
            }
        }
    }
    return bits;
}

// The matrices, waited for once by whichever thread needs them first.
class Matrices {
  public:
    explicit Matrices(const MatrixSource& source) : source_(source) {}
    // Blocks until the matrices are ready; later calls return the stored set at once. If the
    // future holds an exception, call_once does not count the attempt, so this caller gets the
    // exception and so does the next. The reference lasts as long as this object.
    const ThresholdMatrixSet& Get() {
        std::call_once(once_, [&] { set_ = source_.get(); });
        return set_;
    }

  private:
    MatrixSource source_;
    std::once_flag once_;
    ThresholdMatrixSet set_{};
};

// A band of the page on its way through the pipeline.
struct PageBand {
    uint32_t index = 0;
    RasterBand raster;
    std::vector<uint8_t> source;  // own size: the band's RGB rows until converted
    // One entry per sink, in the sinks' order: the writer of sink s reads digests[s].
    std::vector<std::any> digests;
    uint32_t word = 0;
    uint32_t inks = 0;       // ink bits of the band's dots, in the result word's positions
    bool converted = false;  // a library call wrote (part of) the band
    bool decides = false;    // its call's success decides the page's
};

// The library's words of the calls, combined as one call's would be.
struct WordOfCalls {
    uint32_t inks = 0;
    bool success = false;

    // Ink bits add up over the bands, but success comes from the deciding band alone. Words 0x03
    // and 0x11, the second deciding, give inks 0x12 and the word 0x13; had the second call failed,
    // the word would be 0. If no converted band decides, success stays false.
    void Add(const PageBand& band) {
        inks |= band.inks;
        if (band.converted && band.decides)
            success = band.word != 0;
    }
    uint32_t Word() const { return success ? (kSuccessBit | inks) : 0; }
};

struct Plan {
    RasterGeometry geometry;
    uint32_t bandRows = 0;
    uint32_t bandCount = 0;
    unsigned jobs = 1;
};

Plan MakePlan(const RasterGeometry& g, const RenderRequest& request) {
    Plan plan{g};
    // At least one row, otherwise as many as fit 65536 pixels: 13 at width 5000. A height of 7000
    // then takes (7000 + 12) / 13 = 539 bands, the last with 7000 - 538 * 13 = 6 rows.
    plan.bandRows = request.bandRows != 0 ? request.bandRows
                                          : static_cast<uint32_t>(std::max<size_t>(
                                                1, kBandPixels / std::max<uint32_t>(g.width, 1)));
    plan.bandCount =
        static_cast<uint32_t>((uint64_t{g.height} + plan.bandRows - 1) / plan.bandRows);
    // hardware_concurrency may return 0 when it cannot tell. Threads beyond the number of bands
    // would have nothing to do, so that is the upper limit.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    plan.jobs = std::clamp<unsigned>(request.jobs != 0 ? request.jobs : cores, 1,
                                     std::max(plan.bandCount, 1u));
    return plan;
}

// Band `index` of the plan, with room for its raster, all zero (no dots).
void StartBand(const Plan& plan, uint32_t index, PageBand& band) {
    const RasterGeometry& g = plan.geometry;
    band.raster.y0 = index * plan.bandRows;
    // The last band is cut at the page's bottom. Bytes that no conversion touches stay 0, which is
    // how the area outside a clip comes out as paper.
    band.raster.rows = std::min(plan.bandRows, g.height - band.raster.y0);
    band.raster.bytes.assign(
        CheckedBytes(uint64_t{g.rowBytes} * band.raster.rows, uint64_t(g.Planes()), "band"), 0);
}

// Runs the bands through `convert` and every sink; returns the calls' word and the bands' inks.
WordOfCalls RunPage(const Plan& plan, const std::function<void(uint32_t, PageBand&)>& produce,
                    const std::function<void(unsigned, PageBand&)>& convert,
                    const std::vector<RasterSink*>& sinks, ProgressLine* progress) {
    WordOfCalls word;
    uint32_t rowsDone = 0;
    BandStages<PageBand> stages;
    stages.produce = produce;
    stages.convert = [&](unsigned worker, PageBand& band) {
        convert(worker, band);
        if (band.converted) {
            band.inks =
                band.word != 0 ? (band.word & kInkBits) : InkBitsOfBand(plan.geometry, band.raster);
        }
        band.digests.reserve(sinks.size());
        for (RasterSink* sink : sinks)
            band.digests.push_back(sink->Digest(band.raster));
    };
    for (size_t s = 0; s < sinks.size(); ++s) {
        stages.consumers.push_back(
            [&, s](const PageBand& band) { sinks[s]->Write(band.raster, band.digests[s]); });
    }
    stages.released = [&](const PageBand& band) {
        word.Add(band);
        rowsDone += band.raster.rows;
        if (progress)
            progress->Update(double(rowsDone) / plan.geometry.height);
    };
    RunBandPipeline(plan.bandCount, plan.jobs,
                    kBandsInFlightPerJob * plan.jobs + kBandsInFlightForWriters,
                    kBandsAheadPerJob * plan.jobs, stages);
    for (RasterSink* sink : sinks)
        sink->Finish();
    return word;
}

std::vector<TransformPtr> TransformCopies(const std::vector<uint8_t>& image, unsigned count) {
    std::vector<TransformPtr> copies;
    // The converters pick a transform by worker index, so workers do not share one during their
    // calls.
    for (unsigned i = 0; i < count; ++i)
        copies.push_back(MakeTransform(image));
    return copies;
}

// The whole source, each pixel in four bytes: `order` gives the byte of R, G and B.
std::vector<uint8_t> ReadWhole(RgbRowSource& source, const std::array<int, 3>& order,
                               ProgressLine* progress) {
    const uint32_t width = source.Width(), height = source.Height();
    std::vector<uint8_t> pixels(CheckedBytes(uint64_t{width} * height, 4, "source image"), 0);
    std::vector<uint8_t> row(size_t{width} * 3);
    for (uint32_t y = 0; y < height; ++y) {
        source.ReadRows(row.data(), row.size(), 1);
        uint8_t* out = &pixels[uint64_t{y} * width * 4];
        for (uint32_t x = 0; x < width; ++x) {
            // With order {2, 1, 0}, pixel 1 puts its R in byte 4 + 2 = 6 and its B in byte 4. The
            // fourth byte of a pixel keeps its initial 0.
            for (size_t c = 0; c < 3; ++c)
                out[size_t{x} * 4 + size_t(order[c])] = row[size_t{x} * 3 + c];
        }
        if (progress && y % 64 == 0)
            progress->Update(double(y) / height);
    }
    source.Finish();
    return pixels;
}

RenderResult RenderOwnSize(const std::vector<uint8_t>& transformImage, RgbRowSource& source,
                           Matrices& matrices, const std::vector<RasterSink*>& sinks,
                           ProgressLine* progress, const Plan& plan) {
    const RasterGeometry& g = plan.geometry;
    const bool planes = g.format == OutputFormat::kPlanes;
    const std::vector<TransformPtr> transforms = TransformCopies(transformImage, plan.jobs);
    const size_t sourceStride = size_t{g.width} * 3;
    if (progress)
        progress->Stage("rendering");
    auto produce = [&](uint32_t index, PageBand& band) {
        StartBand(plan, index, band);
        band.source.resize(CheckedBytes(sourceStride, band.raster.rows, "band"));
        source.ReadRows(band.source.data(), sourceStride, band.raster.rows);
        if (index + 1 == plan.bandCount)
            source.Finish();
    };
    auto convert = [&](unsigned worker, PageBand& band) {
        const ThresholdMatrixSet set = screens::ShiftRows(matrices.Get(), band.raster.y0);
        band.word = TranslateRGBBitmapToBinary(
            transforms[worker].get(), band.source.data(), kSourceLayoutRgb,
            static_cast<int32_t>(g.width), static_cast<int32_t>(band.raster.rows),
            static_cast<int32_t>(sourceStride), band.raster.bytes.data(),
            planes ? kKindPlanes : kKindNibbles, &set, 0);
        band.converted = true;
        // As in one call: the last row decides success.
        band.decides = band.index + 1 == plan.bandCount;
        std::vector<uint8_t>().swap(band.source);
    };
    RenderResult result;
    result.entryPoint = "TranslateRGBBitmapToBinary";
    result.geometry = g;
    result.word = RunPage(plan, produce, convert, sinks, progress).Word();
    return result;
}

RenderResult RenderScaled(const std::vector<uint8_t>& transformImage, RgbRowSource& source,
                          Matrices& matrices, const std::vector<RasterSink*>& sinks,
                          ProgressLine* progress, const Plan& plan) {
    const RasterGeometry& g = plan.geometry;
    const uint32_t width = source.Width(), height = source.Height();
    if (progress)
        progress->Stage("reading the image");
    const std::vector<uint8_t> rgbx = ReadWhole(source, {0, 1, 2}, progress);
    const TransformPtr transform = MakeTransform(transformImage);
    // Bilinear rows depend on the whole page's steps, so this is one call.
    if (progress)
        progress->Stage("converting (one call)");
    std::vector<uint8_t> raster(CheckedBytes(uint64_t{g.rowBytes} * g.height, 4, "raster"), 0);
    RenderResult result;
    result.entryPoint = "TranslateRGBBitmapToBinaryWithScaling";
    result.geometry = g;
    result.word = TranslateRGBBitmapToBinaryWithScaling(
        transform.get(), const_cast<uint8_t*>(rgbx.data()), kSourceLayoutRgbx,
        static_cast<int32_t>(width), static_cast<int32_t>(height), static_cast<int32_t>(width * 4),
        raster.data(), kKindPlanes, &matrices.Get(), 0, g.width, g.height);
    result.wordHasInks = false;

    if (progress)
        progress->Stage("writing");
    const size_t planeBytes = g.rowBytes * g.height;
    auto produce = [&](uint32_t index, PageBand& band) {
        StartBand(plan, index, band);
        const size_t bandPlane = g.rowBytes * band.raster.rows;
        for (size_t p = 0; p < 4; ++p) {
            std::memcpy(band.raster.bytes.data() + p * bandPlane,
                        raster.data() + p * planeBytes + band.raster.y0 * g.rowBytes, bandPlane);
        }
    };
    // The conversion is done; the bands carry its word and count their inks.
    auto convert = [&](unsigned, PageBand& band) {
        band.converted = true;
        band.word = 0;
        band.decides = band.index == 0;
    };
    result.rasterInks = RunPage(plan, produce, convert, sinks, progress).inks;
    return result;
}

RenderResult RenderStretched(const std::vector<uint8_t>& transformImage, RgbRowSource& source,
                             const RenderRequest::Stretch& s, bool gray, Matrices& matrices,
                             const std::vector<RasterSink*>& sinks, ProgressLine* progress,
                             const Plan& plan) {
    const RasterGeometry& g = plan.geometry;
    const bool mirrored = s.destination.top > s.destination.bottom;
    if (progress)
        progress->Stage("reading the image");
    // A top-down 32-bit device-independent bitmap: B, G, R, 0 in memory.
    const std::vector<uint8_t> bits = ReadWhole(source, {2, 1, 0}, progress);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = static_cast<int32_t>(source.Width());
    header.biHeight = -static_cast<int32_t>(source.Height());  // top-down
    header.biPlanes = 1;
    header.biBitCount = kDibTopDownBgrx;
    header.biCompression = BI_RGB;
    // The readers take the colour table or masks from byte 40; this one has neither, but the
    // header is followed by room for them all the same.
    struct Info {
        BITMAPINFOHEADER header;
        uint8_t table[1024];
    };
    const Info info{header, {}};
    const std::vector<TransformPtr> transforms = TransformCopies(transformImage, plan.jobs);
    const auto call =
        gray ? TranslateStretchRGBBitmapToGrayBinary : TranslateStretchRGBBitmapToBinary;

    if (progress)
        progress->Stage("rendering");
    auto produce = [&](uint32_t index, PageBand& band) { StartBand(plan, index, band); };
    // Each band is the surface rows it covers: the destination and clip are moved up by the
    // band's first row, which keeps every row's source row and matrix row, and the clip is cut
    // to the band. Rows are visited downward, or upward when the destination is mirrored; the
    // band's first visited row is the page's visited row `visited`.
    auto convert = [&](unsigned worker, PageBand& band) {
        const int32_t y0 = static_cast<int32_t>(band.raster.y0);
        const int32_t top = std::max(s.clip.top, y0);
        const int32_t bottom = std::min(s.clip.bottom, y0 + static_cast<int32_t>(band.raster.rows));
        if (top >= bottom)
            return;  // outside the clip: paper
        const uint64_t visited =
            static_cast<uint64_t>(mirrored ? s.clip.bottom - bottom : top - s.clip.top);
        const ThresholdMatrixSet set = screens::ShiftRows(matrices.Get(), visited);
        const RECTL destination{s.destination.left, s.destination.top - y0, s.destination.right,
                                s.destination.bottom - y0};
        const RECTL clip{s.clip.left, top - y0, s.clip.right, bottom - y0};
        PlaneSurface surface{};
        surface.width = static_cast<int32_t>(g.width);
        surface.height = static_cast<int32_t>(band.raster.rows);
        surface.stride = static_cast<int32_t>(g.rowBytes);
        const size_t planeBytes = band.raster.PlaneBytes(g);
        for (size_t p = 0; p < 4; ++p) {
            // Black only: the C, M and Y pointers are not read, and null shows it.
            surface.planes[p] = gray ? (p == 3 ? band.raster.bytes.data() : nullptr)
                                     : band.raster.bytes.data() + p * planeBytes;
        }
        band.word = call(transforms[worker].get(), const_cast<uint8_t*>(bits.data()), &info.header,
                         &s.source, &destination, &surface, &clip, &set, 0);
        band.converted = true;
        // As in one call: the first row fetched decides success.
        band.decides = visited == 0;
    };
    RenderResult result;
    result.entryPoint =
        gray ? "TranslateStretchRGBBitmapToGrayBinary" : "TranslateStretchRGBBitmapToBinary";
    result.geometry = g;
    result.word = RunPage(plan, produce, convert, sinks, progress).Word();
    return result;
}

void CheckRect(const RECTL& r, const char* what) {
    // Equal edges alone count as empty. Reversed ones mean mirroring, which the caller accepts or
    // refuses itself.
    if (r.left == r.right || r.top == r.bottom) {
        throw std::runtime_error(std::string(what) + " rectangle " + RectText(r) + " is empty");
    }
}

// Rows are padded to whole bytes: width 11 takes (11 + 7) / 8 = 2 bytes per plane row, or (11 + 1)
// / 2 = 6 bytes of nibbles with the last four bits spare.
RasterGeometry MakeGeometry(uint32_t width, uint32_t height, OutputFormat format, bool blackOnly) {
    RasterGeometry g{width, height, format, blackOnly};
    g.rowBytes =
        format == OutputFormat::kPlanes ? (size_t{width} + 7) / 8 : (size_t{width} + 1) / 2;
    return g;
}

// The stretch a request stands for: black only at the image's size or another, as well as
// --stretch itself.
std::optional<RenderRequest::Stretch> StretchOf(uint32_t width, uint32_t height,
                                                const RenderRequest& request) {
    if (request.stretch)
        return request.stretch;
    if (!request.gray)
        return std::nullopt;
    // Black only becomes a stretch of the whole image, onto its own size or onto the --scale size,
    // with the clip equal to the destination so that nothing is cut off.
    const RECTL source{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
    if (!request.scale)
        return RenderRequest::Stretch{source, source, source};
    const RECTL destination{0, 0, static_cast<int32_t>(request.scale->first),
                            static_cast<int32_t>(request.scale->second)};
    return RenderRequest::Stretch{source, destination, destination};
}

}  // namespace

// `y` counts from the row that `rows` points to, and `ink` must be 0 to 3. In nibbles the inks run
// from the high bit down: x = 5 and ink 1 read byte 2 with shift 3 - 1 = 2. In planes the leftmost
// pixel is bit 7, and a black-only raster answers false for any ink but 3, as it has no plane for
// the others.
bool RasterGeometry::Dot(const uint8_t* rows, size_t planeBytes, int ink, uint32_t x,
                         uint32_t y) const {
    if (format == OutputFormat::kPlanes) {
        if (blackOnly && ink != 3)
            return false;
        const size_t plane = blackOnly ? 0 : size_t(ink);
        const uint8_t byte = rows[plane * planeBytes + size_t{y} * rowBytes + x / 8];
        return ((byte >> (7 - x % 8)) & 1) != 0;
    }
    const uint8_t byte = rows[size_t{y} * rowBytes + x / 2];
    const int shift = (x % 2 == 0 ? 7 : 3) - ink;
    return ((byte >> shift) & 1) != 0;
}

// Throws on a request that cannot be carried out, and otherwise returns the geometry that the plan
// is built on. RenderStretched relies on these checks and does not repeat them.
RasterGeometry CheckRequest(uint32_t width, uint32_t height, const RenderRequest& request) {
    if (request.scale && request.stretch) {
        throw std::runtime_error("--scale and --stretch cannot be combined");
    }
    if (request.format == OutputFormat::kNibbles &&
        (request.scale || request.stretch || request.gray)) {
        throw std::runtime_error(
            "the nibbles format is written only at the image's own size in colour; scaled, "
            "stretched and black-only output are four planes");
    }
    if (request.scale) {
        const auto [w, h] = *request.scale;
        CheckPixelLimit("--scale output", w, h, request.maxPixels);
        // The width limit belongs to the scaling call alone. Black only with --scale is done as a
        // stretch, so it skips this and goes on to the checks below.
        if (!request.gray && width > uint32_t(kMaxScaledSourceWidth)) {
            throw std::runtime_error(
                "the scaling conversion takes sources up to 4800 pixels wide; this one is " +
                std::to_string(width) + " (use --stretch instead)");
        }
        if (!request.gray)
            return MakeGeometry(w, h, OutputFormat::kPlanes, false);
    }
    const std::optional<RenderRequest::Stretch> stretch = StretchOf(width, height, request);
    if (!stretch)
        return MakeGeometry(width, height, request.format, false);
    const RenderRequest::Stretch& s = *stretch;
    CheckRect(s.source, "source");
    // Sorting the edges lets one range check serve mirrored sources too. In 64 bits, negative
    // edges and unsigned sizes compare by value without wrapping.
    const int64_t sl = std::min(s.source.left, s.source.right);
    const int64_t sr = std::max(s.source.left, s.source.right);
    const int64_t st = std::min(s.source.top, s.source.bottom);
    const int64_t sb = std::max(s.source.top, s.source.bottom);
    if (sl < 0 || st < 0 || sr > int64_t{width} || sb > int64_t{height}) {
        throw std::runtime_error("source rectangle " + RectText(s.source) +
                                 " is not inside the image (" + std::to_string(width) + " x " +
                                 std::to_string(height) + ")");
    }
    CheckRect(s.destination, "destination");
    if (s.destination.left > s.destination.right) {
        throw std::runtime_error("destination rectangle " + RectText(s.destination) +
                                 " runs right to left; only the source may be mirrored "
                                 "horizontally");
    }
    const int64_t dt = std::min(s.destination.top, s.destination.bottom);
    const int64_t db = std::max(s.destination.top, s.destination.bottom);
    if (s.destination.left < 0 || dt < 0) {
        throw std::runtime_error("destination rectangle " + RectText(s.destination) +
                                 " must not reach left of or above the surface's origin");
    }
    // The surface runs from its origin to the destination's far edges, so margins count too: a
    // destination of 100,50,300,250 needs 300 x 250 pixels, not 200 x 200.
    CheckPixelLimit("--stretch surface (to the destination's right and bottom edges)",
                    uint64_t(s.destination.right), uint64_t(db), request.maxPixels);
    // The clip must run downward even when the destination is mirrored, because RenderStretched
    // cuts it into bands by its top and bottom. It is therefore compared with the sorted edges
    // `dt` and `db`.
    const RECTL& c = s.clip;
    if (c.left >= c.right || c.top >= c.bottom || c.left < s.destination.left ||
        c.right > s.destination.right || c.top < dt || c.bottom > db) {
        throw std::runtime_error("clip rectangle " + RectText(c) +
                                 " must be non-empty, left to right and top to bottom, and "
                                 "inside the destination rectangle");
    }
    return MakeGeometry(uint32_t(s.destination.right), uint32_t(db), OutputFormat::kPlanes,
                        request.gray);
}

RenderResult Render(const std::vector<uint8_t>& transformImage, RgbRowSource& source,
                    const RenderRequest& request, const MatrixSource& matrixSource,
                    const std::vector<RasterSink*>& sinks, ProgressLine* progress) {
    // This does not wait for the matrices; the first conversion does. A bad request is thus
    // reported before any waiting and before any source row is read.
    Matrices matrices(matrixSource);
    const RasterGeometry g = CheckRequest(source.Width(), source.Height(), request);
    const Plan plan = MakePlan(g, request);
    // Tested before the scale, because black only with --scale is a stretch as well. The sinks
    // locate planes and rows in a band by their own geometry, so they must have been made with the
    // one CheckRequest returns for this request.
    if (const auto stretch = StretchOf(source.Width(), source.Height(), request)) {
        return RenderStretched(transformImage, source, *stretch, request.gray, matrices, sinks,
                               progress, plan);
    }
    if (request.scale)
        return RenderScaled(transformImage, source, matrices, sinks, progress, plan);
    return RenderOwnSize(transformImage, source, matrices, sinks, progress, plan);
}

MatrixSource ReadyMatrices(const ThresholdMatrixSet& matrices) {
    // The value is set before the future is handed out, so getting it does not block. The shared
    // state outlives the promise.
    std::promise<ThresholdMatrixSet> promise;
    promise.set_value(matrices);
    return promise.get_future().share();
}

RasterCollector::RasterCollector(const RasterGeometry& geometry) {
    raster_.geometry = geometry;
    raster_.bytes.assign(CheckedBytes(uint64_t{geometry.rowBytes} * geometry.height,
                                      uint64_t(geometry.Planes()), "raster"),
                         0);
}

void RasterCollector::Write(const RasterBand& band, const std::any&) {
    const RasterGeometry& g = raster_.geometry;
    const size_t bandPlane = band.PlaneBytes(g);
    // Each plane's rows go to the place given by y0, so the result does not depend on the order of
    // the bands.
    for (size_t p = 0; p < size_t(g.Planes()); ++p) {
        std::memcpy(raster_.bytes.data() + p * raster_.PlaneBytes() + band.y0 * g.rowBytes,
                    band.bytes.data() + p * bandPlane, bandPlane);
    }
}

std::string DescribeResult(const RenderResult& result) {
    const bool blackOnly = result.geometry.blackOnly;
    // Tested first, because a failed deciding band makes the whole word 0 even when other bands
    // have dots.
    if (result.word == 0) {
        return "the library reported failure (result 0): the transform could not convert the "
               "page's deciding row, so the raster holds unconverted values";
    }
    // The scaling conversion's word says only that it succeeded.
    const uint32_t word = result.wordHasInks ? result.word : result.rasterInks;
    const std::string prefix =
        result.wordHasInks
            ? ""
            : "converted (this conversion's result holds no ink bits); the raster has ";
    const char* names[4] = {"cyan", "magenta", "yellow", "black"};
    std::vector<std::string> inks;
    for (int p = 0; p < 4; ++p) {
        if (word & (2u << p))
            inks.push_back(names[p]);
    }
    if (inks.empty()) {
        return prefix + (blackOnly ? "no black dots: the page prints blank"
                                   : "no dots of any ink: the page prints blank");
    }
    std::string text = prefix + "dots of ";
    // A word of 0x13 in colour reads "dots of cyan and black; none of magenta, yellow".
    for (size_t i = 0; i < inks.size(); ++i) {
        if (i > 0)
            text += i + 1 == inks.size() ? " and " : ", ";
        text += inks[i];
    }
    // Black-only output has no planes for the other inks, so they are not listed as absent.
    if (inks.size() < 4 && !blackOnly) {
        text += "; none of";
        bool firstNone = true;
        for (int p = 0; p < 4; ++p) {
            if (!(word & (2u << p))) {
                text += firstNone ? " " : ", ";
                text += names[p];
                firstNone = false;
            }
        }
    }
    return text;
}

}  // namespace veldrina::cli
