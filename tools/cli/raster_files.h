// The files `veldrina render` writes from the raster, band by band: raster.bin as the library
// wrote it, one PNG separation per ink, and raster.json describing raster.bin.
#pragma once

#include <array>
#include <filesystem>
#include <string>

#include "png_writer.h"
#include "render.h"

namespace veldrina::cli {

// raster.bin: the planes one after the other (K alone when black only), or the nibble rows.
class RawRasterSink : public RasterSink {
  public:
    RawRasterSink(const std::filesystem::path& path, const RasterGeometry& geometry);
    ~RawRasterSink() override;
    void Write(const RasterBand& band, const std::any&) override;
    void Finish() override;

  private:
    std::string path_;
    RasterGeometry geometry_;
    int fd_ = -1;
};

// The dots of one ink as a two-colour PNG, in the ink's colour on white; counts its dots.
class SeparationSink : public RasterSink {
  public:
    SeparationSink(const std::filesystem::path& path, const RasterGeometry& geometry, int ink,
                   std::array<uint8_t, 3> colour);
    // The ink's rows of packed bits (made from the nibbles when the raster is in nibbles) and
    // their dot count.
    std::any Digest(const RasterBand& band) const override;
    void Write(const RasterBand& band, const std::any& digest) override;
    void Finish() override;

    int Ink() const { return ink_; }
    uint64_t Dots() const { return dots_; }

  private:
    RasterGeometry geometry_;
    int ink_;
    size_t bitRowBytes_;
    PngWriter png_;
    uint64_t dots_ = 0;
};

void WriteRasterJson(const std::filesystem::path& path, const RenderResult& result);

}  // namespace veldrina::cli
