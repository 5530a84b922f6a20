// The simulated print: what the raster's dots look like on paper from a viewing distance, at a
// size a screen shows whole.
#pragma once

#include <any>
#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "image_io.h"
#include "png_writer.h"
#include "printer_model.h"
#include "profile_inks.h"
#include "render.h"

namespace veldrina::cli {

// Linear reflectance, per sRGB primary, of paper under each combination of the four inks (bit p
// = ink p: C 1, M 2, Y 4, K 8): the built-in printer's, or a printer profile's
// (tools::InkTableOfProfile).
using tools::InkTable;

constexpr uint32_t kDefaultPreviewSide = 2400;
// Bytes of preview rows a piece holds: an A4 preview in pieces this size deflates to 1.5 % more
// than in one stream, and the last piece, deflated after the last band, takes about a
// millisecond.
constexpr size_t kPreviewPieceBytes = 64 * 1024;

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
// eye sees. The sums are whole numbers, so a pixel is the same however the page was cut into
// bands and whichever thread summed them.
//
// All but the writing is done on the converting threads, as the bands pass: a band's rows are
// summed there; a preview row is finished by the thread that brings its last raster row; the
// preview's rows go out in pieces of PieceRows() rows (the last piece may be shorter). Finished
// pieces are packed (deflated, say) by converting threads when more than a few wait, else by the
// writer's thread when it needs them. Write hands the packed pieces to the output in order. Only
// the rows still accumulating and the pieces not yet written are held, never the whole preview.
class PreviewSink : public RasterSink {
  public:
    struct Output {
        // Rows of the preview, `rowBytes` bytes each (3 a pixel), one after the other: a piece,
        // `last` when it ends the preview. Called on the writer's and the converting threads,
        // for a few pieces at once.
        std::function<std::any(const uint8_t* rows, size_t rowBytes, uint32_t count, bool last)>
            pack;
        // What `pack` returned, piece after piece in order, on the writer's thread.
        std::function<void(std::any& piece)> put;
    };

    // Pieces hold `pieceBytes` bytes of rows, or one row if that is more.
    PreviewSink(const RasterGeometry& geometry, uint32_t factor, const InkTable& inks, Output out,
                size_t pieceBytes = kPreviewPieceBytes);
    ~PreviewSink() override;

    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    uint32_t PieceRows() const { return pieceRows_; }

    // Sums the band into the preview's rows, finishes those it completes and packs the pieces
    // they complete.
    std::any Digest(const RasterBand& band) const override;
    // Puts the pieces whose raster rows have all arrived.
    void Write(const RasterBand& band, const std::any& digest) override;
    void Finish() override;

  private:
    struct Pieces;

    uint32_t RowsOfRow(uint32_t row) const;
    uint32_t RowsOfPiece(uint32_t piece) const;
    void AddRasterRow(const RasterBand& band, uint32_t y, std::vector<uint8_t>& combos,
                      std::vector<uint32_t>& sums) const;
    bool Merge(uint32_t row, uint32_t rasterRows, std::vector<uint32_t>& sums) const;
    void FinishRow(uint32_t row, const std::vector<uint32_t>& sums) const;
    void Pack(std::unique_lock<std::mutex>& lock, uint32_t index) const;
    void ToSrgb(uint32_t row, const std::vector<uint32_t>& sums, uint8_t* to) const;

    RasterGeometry geometry_;
    uint32_t factor_;
    // Linear reflectance of each ink combination in steps of 1 / inkSteps_: 1 / 65535, or
    // coarser where a preview pixel covers so many dots that their sum would not fit 32 bits.
    std::array<std::array<uint32_t, 3>, 16> inks_{};
    uint32_t inkSteps_;
    Output out_;
    uint32_t width_, height_;
    uint32_t pieceRows_, pieceCount_;
    std::vector<uint8_t> toSrgb_;  // sRGB byte of linear values in steps of 1 / kSrgbSteps
    // Rows in the making and pieces not yet written, shared by the converting threads.
    std::unique_ptr<Pieces> pieces_;
    uint32_t nextPiece_ = 0;  // the next piece to put
};

// An output that keeps the preview's rows in `pixels`, 3 bytes a pixel.
PreviewSink::Output PreviewPixels(std::vector<uint8_t>& pixels);
// An output that deflates the pieces through `deflater` and writes them to `png` (made for the
// preview's size).
PreviewSink::Output PreviewPng(DeflatedPngWriter& png, const RowDeflater& deflater);

// The simulated print of a raster in memory.
RgbImage SimulatedPrint(const Raster& raster, uint32_t factor, const InkTable& inks);

}  // namespace veldrina::cli
