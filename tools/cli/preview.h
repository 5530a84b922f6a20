// The simulated print: what the raster's dots look like on paper from a viewing distance, at a
// size a screen shows whole.
#pragma once

#include <array>
#include <functional>

#include "image_io.h"
#include "printer_model.h"
#include "profile_inks.h"
#include "render.h"

namespace veldrina::cli {

// Linear reflectance, per sRGB primary, of paper under each combination of the four inks (bit p
// = ink p: C 1, M 2, Y 4, K 8): the built-in printer's, or a printer profile's
// (tools::InkTableOfProfile).
using tools::InkTable;

constexpr uint32_t kDefaultPreviewSide = 2400;

struct PreviewOptions {
    // The preview's longest side is at most this (--preview-size).
    uint32_t longestSide = kDefaultPreviewSide;
    // The colours the ink combinations print: the built-in printer's, unless the caller has
    // better ones (measured from the printer's profile, say).
    InkTable inks = tools::InkCombinations();
};

// Raster pixels per preview pixel along each axis: the smallest whole number that brings the
// raster's longest side within `longestSide` (at least 1).
uint32_t PreviewFactor(const RasterGeometry& geometry, uint32_t longestSide);

// Each preview pixel is the average, in linear light, of the ink colours of the factor x factor
// raster pixels it covers (fewer at the right and bottom edges), written as sRGB: the tone the
// eye sees. Bands are reduced on the converting threads; finished preview rows go to `out` in
// order.
class PreviewSink : public RasterSink {
  public:
    using RowsOut = std::function<void(const uint8_t* rgbRow)>;
    PreviewSink(const RasterGeometry& geometry, uint32_t factor, const InkTable& inks, RowsOut out);

    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }

    std::any Digest(const RasterBand& band) const override;
    void Write(const RasterBand& band, const std::any& digest) override;
    void Finish() override;

  private:
    void Emit();

    RasterGeometry geometry_;
    uint32_t factor_;
    std::array<std::array<float, 3>, 16> inks_{};
    RowsOut out_;
    uint32_t width_, height_;
    std::vector<uint8_t> toSrgb_;  // sRGB byte of linear values in steps of 1 / 65535
    std::vector<float> pending_;   // sums of preview row `pendingRow_` so far
    uint32_t pendingRow_ = 0;
    uint32_t rowsIn_ = 0;  // raster rows received
    std::vector<uint8_t> row_;
};

// The simulated print of a raster in memory.
RgbImage SimulatedPrint(const Raster& raster, uint32_t factor, const InkTable& inks);

}  // namespace veldrina::cli
