#include "render.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "threshold_matrix.h"

namespace veldrina::cli {

namespace {

constexpr uint32_t kInkBits = 0x1E;  // C 0x02, M 0x04, Y 0x08, K 0x10
constexpr uint32_t kSuccessBit = 0x01;
constexpr size_t kBandPixels = 1 << 18;  // pixels per library call when the band is chosen here
constexpr int32_t kMaxScaledSourceWidth = 4800;  // wider sources are not scaled by the library
constexpr int32_t kSourceLayoutRgbx = 2;         // four bytes R, G, B, unused
constexpr int32_t kKindNibbles = 1;
constexpr int32_t kKindPlanes = 4;
constexpr uint32_t kDibTopDownBgrx = 32;  // 32 bits per pixel, BI_RGB: blue in the low byte

std::string RectText(const RECTL& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

// Source pixels as layout 2 rows: R, G, B, 0.
std::vector<uint8_t> ToRgbx(const RgbImage& image) {
    std::vector<uint8_t> rows(size_t{image.width} * image.height * 4);
    for (size_t i = 0, n = size_t{image.width} * image.height; i < n; ++i) {
        std::memcpy(&rows[i * 4], &image.pixels[i * 3], 3);
    }
    return rows;
}

// The same pixels as a top-down 32-bit device-independent bitmap: B, G, R, 0 in memory.
std::vector<uint8_t> ToBgrx(const RgbImage& image) {
    std::vector<uint8_t> rows(size_t{image.width} * image.height * 4);
    for (size_t i = 0, n = size_t{image.width} * image.height; i < n; ++i) {
        rows[i * 4 + 0] = image.pixels[i * 3 + 2];
        rows[i * 4 + 1] = image.pixels[i * 3 + 1];
        rows[i * 4 + 2] = image.pixels[i * 3 + 0];
    }
    return rows;
}

// Ink bits (as in the result word) of the dots in rows [y0, y1) of the raster: used for a band
// whose call reported failure, whose dots still count for the page, as in one call.
uint32_t InkBitsOfRows(const Raster& raster, uint32_t y0, uint32_t y1) {
    uint32_t bits = 0;
    for (int plane = 0; plane < 4; ++plane) {
        for (uint32_t y = y0; y < y1 && (bits & (2u << plane)) == 0; ++y) {
            for (uint32_t x = 0; x < raster.width; ++x) {
                if (raster.Dot(plane, x, y)) {
                    bits |= 2u << plane;
                    break;
                }
            }
        }
    }
    return bits;
}

uint32_t BandRows(const RenderRequest& request, uint32_t width) {
    if (request.bandRows != 0)
        return request.bandRows;
    return static_cast<uint32_t>(std::max<size_t>(1, kBandPixels / std::max<uint32_t>(width, 1)));
}

Raster MakeRaster(uint32_t width, uint32_t height, OutputFormat format, bool blackOnly) {
    Raster raster;
    raster.width = width;
    raster.height = height;
    raster.format = format;
    raster.blackOnly = blackOnly;
    if (format == OutputFormat::kPlanes) {
        raster.rowBytes = (size_t{width} + 7) / 8;
        raster.planeSize = raster.rowBytes * height;
        raster.bytes.assign(raster.planeSize * 4, 0);
    } else {
        raster.rowBytes = (size_t{width} + 1) / 2;
        raster.bytes.assign(raster.rowBytes * height, 0);
    }
    return raster;
}

RenderResult RenderOwnSize(ColorTransform* transform, const RgbImage& image,
                           const RenderRequest& request, const ThresholdMatrixSet& matrices,
                           const Progress& progress) {
    const bool planes = request.format == OutputFormat::kPlanes;
    RenderResult result{0, MakeRaster(image.width, image.height, request.format, false),
                        "TranslateRGBBitmapToBinary"};
    Raster& raster = result.raster;
    std::vector<uint8_t> source = ToRgbx(image);
    const size_t sourceStride = size_t{image.width} * 4;
    const uint32_t band = BandRows(request, image.width);
    std::vector<uint8_t> bandPlanes;
    uint32_t ink = 0;
    uint32_t last = 0;
    for (uint32_t y0 = 0; y0 < image.height; y0 += band) {
        const uint32_t rows = std::min(band, image.height - y0);
        const ThresholdMatrixSet set = screens::ShiftRows(matrices, y0);
        uint8_t* out = raster.bytes.data() + size_t{y0} * raster.rowBytes;
        if (planes) {
            // A call's planes lie its own height apart; the band's are copied into the page's.
            bandPlanes.assign(raster.rowBytes * rows * 4, 0);
            out = bandPlanes.data();
        }
        last = TranslateRGBBitmapToBinary(
            transform, source.data() + y0 * sourceStride, kSourceLayoutRgbx,
            static_cast<int32_t>(image.width), static_cast<int32_t>(rows),
            static_cast<int32_t>(sourceStride), out, planes ? kKindPlanes : kKindNibbles, &set, 0);
        if (planes) {
            for (size_t p = 0; p < 4; ++p) {
                std::memcpy(raster.bytes.data() + p * raster.planeSize + y0 * raster.rowBytes,
                            bandPlanes.data() + p * raster.rowBytes * rows, raster.rowBytes * rows);
            }
        }
        ink |= last != 0 ? (last & kInkBits) : InkBitsOfRows(raster, y0, y0 + rows);
        if (progress)
            progress(double(y0 + rows) / image.height);
    }
    // As in one call: the last row decides success, every row adds its inks.
    result.word = last != 0 ? (kSuccessBit | ink) : 0;
    return result;
}

RenderResult RenderScaled(ColorTransform* transform, const RgbImage& image,
                          const RenderRequest& request, const ThresholdMatrixSet& matrices,
                          const Progress& progress) {
    const auto [width, height] = *request.scale;
    RenderResult result{0, MakeRaster(width, height, OutputFormat::kPlanes, false),
                        "TranslateRGBBitmapToBinaryWithScaling"};
    const std::vector<uint8_t> source = ToRgbx(image);
    // Bilinear rows depend on the whole page's steps, so this is one call.
    if (progress)
        progress(0.0);
    result.word = TranslateRGBBitmapToBinaryWithScaling(
        transform, source.data(), kSourceLayoutRgbx, static_cast<int32_t>(image.width),
        static_cast<int32_t>(image.height), static_cast<int32_t>(image.width * 4),
        result.raster.bytes.data(), kKindPlanes, &matrices, 0, width, height);
    result.wordHasInks = false;
    result.rasterInks = InkBitsOfRows(result.raster, 0, height);
    if (progress)
        progress(1.0);
    return result;
}

RenderResult RenderStretched(ColorTransform* transform, const RgbImage& image,
                             const RenderRequest& request, const ThresholdMatrixSet& matrices,
                             const Progress& progress) {
    const RenderRequest::Stretch& s = *request.stretch;
    const bool mirrored = s.destination.top > s.destination.bottom;
    const auto surfaceWidth = static_cast<uint32_t>(s.destination.right);
    const auto surfaceHeight =
        static_cast<uint32_t>(std::max(s.destination.top, s.destination.bottom));
    RenderResult result{
        0, MakeRaster(surfaceWidth, surfaceHeight, OutputFormat::kPlanes, request.gray),
        request.gray ? "TranslateStretchRGBBitmapToGrayBinary"
                     : "TranslateStretchRGBBitmapToBinary"};
    Raster& raster = result.raster;

    const std::vector<uint8_t> bits = ToBgrx(image);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = static_cast<int32_t>(image.width);
    header.biHeight = -static_cast<int32_t>(image.height);  // top-down
    header.biPlanes = 1;
    header.biBitCount = kDibTopDownBgrx;
    header.biCompression = BI_RGB;
    // The readers take the colour table or masks from byte 40; this one has neither, but the
    // header is followed by room for them all the same.
    struct {
        BITMAPINFOHEADER header;
        uint8_t table[1024];
    } info{header, {}};

    PlaneSurface surface{};
    surface.width = static_cast<int32_t>(surfaceWidth);
    surface.height = static_cast<int32_t>(surfaceHeight);
    surface.stride = static_cast<int32_t>(raster.rowBytes);
    for (size_t p = 0; p < 4; ++p) {
        // Black only: the C, M and Y pointers are not read, and null shows it.
        surface.planes[p] =
            request.gray && p < 3 ? nullptr : raster.bytes.data() + p * raster.planeSize;
    }

    const uint32_t band = BandRows(request, surfaceWidth);
    const int32_t clipTop = s.clip.top, clipBottom = s.clip.bottom;
    const uint64_t clipRows = static_cast<uint64_t>(clipBottom - clipTop);
    uint32_t ink = 0;
    uint32_t first = 0;
    uint64_t done = 0;
    // Bands in the order the page's rows are visited: downward, or upward when the destination
    // is mirrored. A band's first visited row is the page's visited row `visited`.
    for (uint64_t visited = 0; visited < clipRows; visited += band) {
        const auto rows = static_cast<int32_t>(std::min<uint64_t>(band, clipRows - visited));
        RECTL clip = s.clip;
        if (mirrored) {
            clip.bottom = clipBottom - static_cast<int32_t>(visited);
            clip.top = clip.bottom - rows;
        } else {
            clip.top = clipTop + static_cast<int32_t>(visited);
            clip.bottom = clip.top + rows;
        }
        const ThresholdMatrixSet set = screens::ShiftRows(matrices, visited);
        const auto call = request.gray ? TranslateStretchRGBBitmapToGrayBinary
                                       : TranslateStretchRGBBitmapToBinary;
        const uint32_t word = call(transform, bits.data(), &info.header, &s.source, &s.destination,
                                   &surface, &clip, &set, 0);
        if (visited == 0)
            first = word;
        ink |= word != 0 ? (word & kInkBits)
                         : InkBitsOfRows(raster, static_cast<uint32_t>(clip.top),
                                         static_cast<uint32_t>(clip.bottom));
        done += static_cast<uint64_t>(rows);
        if (progress)
            progress(double(done) / double(clipRows));
    }
    // As in one call: the first row fetched decides success, every row adds its inks.
    result.word = first != 0 ? (kSuccessBit | ink) : 0;
    return result;
}

void CheckRect(const RECTL& r, const char* what) {
    if (r.left == r.right || r.top == r.bottom) {
        throw std::runtime_error(std::string(what) + " rectangle " + RectText(r) + " is empty");
    }
}

}  // namespace

bool Raster::Dot(int plane, uint32_t x, uint32_t y) const {
    if (format == OutputFormat::kPlanes) {
        const uint8_t byte = bytes[size_t(plane) * planeSize + size_t{y} * rowBytes + x / 8];
        return ((byte >> (7 - x % 8)) & 1) != 0;
    }
    const uint8_t byte = bytes[size_t{y} * rowBytes + x / 2];
    const int shift = (x % 2 == 0 ? 7 : 3) - plane;
    return ((byte >> shift) & 1) != 0;
}

const uint8_t* Raster::Produced() const {
    return blackOnly ? bytes.data() + 3 * planeSize : bytes.data();
}

size_t Raster::ProducedSize() const {
    return blackOnly ? planeSize : bytes.size();
}

void CheckRequest(const RgbImage& image, const RenderRequest& request) {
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
        if (w == 0 || h == 0 || w > kMaxImageSide || h > kMaxImageSide ||
            uint64_t{w} * h > kMaxImagePixels) {
            throw std::runtime_error("--scale " + std::to_string(w) + "x" + std::to_string(h) +
                                     " is outside 1..65535 a side and " +
                                     std::to_string(kMaxImagePixels) + " pixels");
        }
        if (image.width > kMaxScaledSourceWidth) {
            throw std::runtime_error("scaling takes sources up to 4800 pixels wide; this one is " +
                                     std::to_string(image.width) + " (use --stretch instead)");
        }
    }
    if (request.stretch) {
        const RenderRequest::Stretch& s = *request.stretch;
        CheckRect(s.source, "source");
        const int64_t sl = std::min(s.source.left, s.source.right);
        const int64_t sr = std::max(s.source.left, s.source.right);
        const int64_t st = std::min(s.source.top, s.source.bottom);
        const int64_t sb = std::max(s.source.top, s.source.bottom);
        if (sl < 0 || st < 0 || sr > image.width || sb > image.height) {
            throw std::runtime_error("source rectangle " + RectText(s.source) +
                                     " is not inside the image (" + std::to_string(image.width) +
                                     " x " + std::to_string(image.height) + ")");
        }
        CheckRect(s.destination, "destination");
        if (s.destination.left > s.destination.right) {
            throw std::runtime_error("destination rectangle " + RectText(s.destination) +
                                     " runs right to left; only the source may be mirrored "
                                     "horizontally");
        }
        const int64_t dt = std::min(s.destination.top, s.destination.bottom);
        const int64_t db = std::max(s.destination.top, s.destination.bottom);
        if (s.destination.left < 0 || dt < 0 || s.destination.right > int64_t{kMaxImageSide} ||
            db > int64_t{kMaxImageSide} ||
            uint64_t(s.destination.right) * uint64_t(db) > kMaxImagePixels) {
            throw std::runtime_error("destination rectangle " + RectText(s.destination) +
                                     " must lie within 0..65535 and " +
                                     std::to_string(kMaxImagePixels) + " pixels");
        }
        const RECTL& c = s.clip;
        if (c.left >= c.right || c.top >= c.bottom || c.left < s.destination.left ||
            c.right > s.destination.right || c.top < dt || c.bottom > db) {
            throw std::runtime_error("clip rectangle " + RectText(c) +
                                     " must be non-empty, left to right and top to bottom, and "
                                     "inside the destination rectangle");
        }
    }
}

RenderResult Render(ColorTransform* transform, const RgbImage& image, const RenderRequest& request,
                    const ThresholdMatrixSet& matrices, const Progress& progress) {
    CheckRequest(image, request);
    if (request.scale) {
        if (request.gray) {
            // Black only at another size: the stretched gray conversion onto the whole surface.
            RenderRequest stretched = request;
            const auto [w, h] = *request.scale;
            const RECTL source{0, 0, static_cast<int32_t>(image.width),
                               static_cast<int32_t>(image.height)};
            const RECTL destination{0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h)};
            stretched.scale.reset();
            stretched.stretch = RenderRequest::Stretch{source, destination, destination};
            return RenderStretched(transform, image, stretched, matrices, progress);
        }
        return RenderScaled(transform, image, request, matrices, progress);
    }
    if (request.stretch)
        return RenderStretched(transform, image, request, matrices, progress);
    if (request.gray) {
        RenderRequest stretched = request;
        const RECTL whole{0, 0, static_cast<int32_t>(image.width),
                          static_cast<int32_t>(image.height)};
        stretched.stretch = RenderRequest::Stretch{whole, whole, whole};
        return RenderStretched(transform, image, stretched, matrices, progress);
    }
    return RenderOwnSize(transform, image, request, matrices, progress);
}

std::string DescribeResult(const RenderResult& result) {
    const bool blackOnly = result.raster.blackOnly;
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
    for (size_t i = 0; i < inks.size(); ++i) {
        if (i > 0)
            text += i + 1 == inks.size() ? " and " : ", ";
        text += inks[i];
    }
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
