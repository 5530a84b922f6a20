/*
 * Writes a raster to disk as its bands arrive. RawRasterSink puts each plane's part of a band at
 * its final offset in the file. SeparationSink picks out one ink: Digest counts its dots and, for
 * nibbles, builds bit rows without changing the sink, then Write adds to the total and appends the
 * rows to the PNG, so it needs the bands in page order. Finish completes the file in both cases.
 */
#include "raster_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

namespace veldrina::cli {

namespace {

struct SeparationDigest {
    std::vector<uint8_t> rows;  // empty: the band's own plane rows serve
    uint64_t dots = 0;
};

// Dots in rows of packed bits, the bits past each row's last pixel left out.
uint64_t CountDots(const uint8_t* rows, size_t rowBytes, uint32_t width, uint32_t count) {
    const size_t whole = width / 8;
    // Keeps the leftmost width % 8 bits: width 10 gives 0xFF00 >> 2 = 0x3FC0, cut to 0xC0.
    const uint8_t lastMask = uint8_t(0xFF00 >> (width % 8));
    uint64_t dots = 0;
    for (uint32_t y = 0; y < count; ++y, rows += rowBytes) {
        for (size_t i = 0; i < whole; ++i)
            dots += uint64_t(std::popcount(rows[i]));
        // When the width fills whole bytes, rows[whole] could lie in the next row or past the end,
        // so it must not be read.
        if (width % 8 != 0)
            dots += uint64_t(std::popcount(uint8_t(rows[whole] & lastMask)));
    }
    return dots;
}

void WriteAll(int fd, const uint8_t* bytes, size_t size, uint64_t offset, const std::string& path) {
    // pwrite may take fewer bytes than asked, so the loop goes on from where it stopped. A call
    // interrupted by a signal is repeated.
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, bytes, size, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::runtime_error(path + ": cannot write: " + std::strerror(errno));
        bytes += n, size -= size_t(n), offset += uint64_t(n);
    }
}

}  // namespace

RawRasterSink::RawRasterSink(const std::filesystem::path& path, const RasterGeometry& geometry)
    : path_(path.string()), geometry_(geometry) {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0)
        throw std::runtime_error(path_ + ": cannot create: " + std::strerror(errno));
}

RawRasterSink::~RawRasterSink() {
    if (fd_ >= 0)
        ::close(fd_);
}

void RawRasterSink::Write(const RasterBand& band, const std::any&) {
    const RasterGeometry& g = geometry_;
    const uint64_t planeSize = uint64_t{g.rowBytes} * g.height;
    const size_t bandPlane = band.PlaneBytes(g);
    // A band packs its planes at its own height, the file at the page's, so the parts land apart.
    // With 2-byte rows and height 100, plane 2 of a band at row 10 goes to 2 * 200 + 10 * 2 = 420.
    for (int p = 0; p < g.Planes(); ++p) {
        WriteAll(fd_, band.bytes.data() + size_t(p) * bandPlane, bandPlane,
                 uint64_t(p) * planeSize + uint64_t{band.y0} * g.rowBytes, path_);
    }
}

void RawRasterSink::Finish() {
    const int fd = fd_;
    // Cleared before the close, so the destructor does not close the descriptor again when this
    // throws. The close is checked because it can report a write error that pwrite did not.
    fd_ = -1;
    if (::close(fd) != 0)
        throw std::runtime_error(path_ + ": cannot write: " + std::strerror(errno));
}

SeparationSink::SeparationSink(const std::filesystem::path& path, const RasterGeometry& geometry,
                               int ink, std::array<uint8_t, 3> colour)
    : geometry_(geometry),
      ink_(ink),
      bitRowBytes_((size_t{geometry.width} + 7) / 8),
      png_(PngWriter::TwoColour(path, geometry.width, geometry.height, {255, 255, 255}, colour,
                                kFastPngLevel)) {}

std::any SeparationSink::Digest(const RasterBand& band) const {
    SeparationDigest digest;
    const RasterGeometry& g = geometry_;
    if (g.format == OutputFormat::kNibbles) {
        digest.rows.assign(bitRowBytes_ * band.rows, 0);
        for (uint32_t y = 0; y < band.rows; ++y) {
            // Pixel 10 sets 0x80 >> 2 = 0x20 in byte 1. Bits past the width keep their 0 from the
            // assign.
            for (uint32_t x = 0; x < g.width; ++x) {
                if (band.Dot(g, ink_, x, band.y0 + y))
                    digest.rows[y * bitRowBytes_ + x / 8] |= uint8_t(0x80 >> (x % 8));
            }
        }
        digest.dots = CountDots(digest.rows.data(), bitRowBytes_, g.width, band.rows);
    } else {
        // A black-only raster has K as its single plane, at index 0. `rows` stays empty here,
        // which tells Write to take the same plane straight from the band without a copy.
        const size_t plane = g.blackOnly ? 0 : size_t(ink_);
        digest.dots = CountDots(band.bytes.data() + plane * band.PlaneBytes(g), g.rowBytes, g.width,
                                band.rows);
    }
    return digest;
}

void SeparationSink::Write(const RasterBand& band, const std::any& any) {
    const auto& digest = std::any_cast<const SeparationDigest&>(any);
    dots_ += digest.dots;
    if (!digest.rows.empty()) {
        png_.WriteRows(digest.rows.data(), bitRowBytes_, band.rows);
    } else {
        const size_t plane = geometry_.blackOnly ? 0 : size_t(ink_);
        png_.WriteRows(band.bytes.data() + plane * band.PlaneBytes(geometry_), geometry_.rowBytes,
                       band.rows);
    }
}

void SeparationSink::Finish() {
    png_.Finish();
}

void WriteRasterJson(const std::filesystem::path& path, const RenderResult& result) {
    const RasterGeometry& g = result.geometry;
    nlohmann::json info;
    info["entryPoint"] = result.entryPoint;
    info["result"] = result.word;
    info["width"] = g.width;
    info["height"] = g.height;
    info["format"] = g.format == OutputFormat::kPlanes ? "planes" : "nibbles";
    info["rowBytes"] = g.rowBytes;
    // Plane p starts at p * planeSize, in the order listed, which is where RawRasterSink puts it.
    if (g.format == OutputFormat::kPlanes) {
        info["planeSize"] = uint64_t{g.rowBytes} * g.height;
        info["planes"] = g.blackOnly ? nlohmann::json::array({"K"})
                                     : nlohmann::json::array({"C", "M", "Y", "K"});
    } else {
        info["pixelBits"] = "C M Y K in bits 7-4 of the first pixel, 3-0 of the second";
    }
    info["bitOrder"] = "leftmost pixel in the most significant bit; 1 is a dot";
    std::ofstream file(path);
    file << info.dump(2) << '\n';
    if (!file)
        throw std::runtime_error(path.string() + ": cannot write");
}

}  // namespace veldrina::cli
