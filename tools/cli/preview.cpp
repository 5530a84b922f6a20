#include "preview.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <stdexcept>

namespace veldrina::cli {

namespace {

constexpr uint32_t kSrgbSteps = 65535;
// Finished pieces that wait for the writer to pack them before converters do.
constexpr size_t kLeftForTheWriter = 2;
// Converters packing pieces at once, at most: each holds a zlib stream (about 320 KB with its
// output).
constexpr unsigned kPackers = 4;

// The ink combination (bit p = ink p) of every pixel of raster row `y` of the band, into
// `combos`.
void RowCombinations(const RasterGeometry& g, const RasterBand& band, uint32_t y,
                     std::vector<uint8_t>& combos) {
    const size_t planeBytes = band.PlaneBytes(g);
    const uint8_t* row = band.bytes.data() + size_t{y - band.y0} * g.rowBytes;
    if (g.format == OutputFormat::kNibbles) {
        // An even x takes the high four bits, an odd x the low four. The bit order is reversed on
        // the way to the combination, so 0xC (C and M) becomes 3.
        for (uint32_t x = 0; x < g.width; ++x) {
            const uint8_t nibble = (row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0x0F;
            // C is the nibble's high bit, K its low bit.
            combos[x] = uint8_t(((nibble >> 3) & 1) | ((nibble >> 1) & 2) | ((nibble << 1) & 4) |
                                ((nibble << 3) & 8));
        }
        return;
    }
    // Eight pixels at a time: kSpread puts bit 7 - j of a plane byte into bit 0 of nibble j.
    static const std::array<uint32_t, 256> kSpread = [] {
        std::array<uint32_t, 256> spread{};
        for (uint32_t b = 0; b < 256; ++b) {
            for (uint32_t j = 0; j < 8; ++j)
                spread[b] |= ((b >> (7 - j)) & 1u) << (4 * j);
        }
        return spread;
    }();
    const bool blackOnly = g.Planes() == 1;
    // Each plane's spread word is shifted by its ink number, so nibble j ends as the combination
    // of pixel j. Byte 0x80 spreads to 0x00000001 and 0x01 to 0x10000000. The last byte can write
    // past the width, so `combos` needs rowBytes * 8 entries.
    for (size_t i = 0; i < g.rowBytes; ++i) {
        const uint32_t eight = blackOnly ? kSpread[row[i]] << 3
                                         : kSpread[row[i]] | kSpread[row[planeBytes + i]] << 1 |
                                               kSpread[row[2 * planeBytes + i]] << 2 |
                                               kSpread[row[3 * planeBytes + i]] << 3;
        for (size_t j = 0; j < 8; ++j)
            combos[i * 8 + j] = uint8_t((eight >> (4 * j)) & 0x0F);
    }
}

// The finest steps of ink reflectance in which the sums of a preview pixel's dots fit 32 bits.
uint32_t InkSteps(const RasterGeometry& g, uint32_t factor) {
    const uint64_t dots = uint64_t{std::min(factor, std::max(g.width, 1u))} *
                          std::min(factor, std::max(g.height, 1u));
    if (dots > UINT32_MAX)
        throw std::runtime_error("the preview's pixels would each cover more than 2^32 dots");
    return static_cast<uint32_t>(std::min<uint64_t>(kSrgbSteps, UINT32_MAX / dots));
}

}  // namespace

// Sums of a preview row whose raster rows came in more than one band, until the last of them.
struct PartialRow {
    std::vector<uint32_t> sums;
    uint32_t rasterRows = 0;
};

// A piece's rows as they are finished, then what the output packed them into.
struct Piece {
    std::vector<uint8_t> rows;
    uint32_t rowsDone = 0;
    std::any packed;
    bool ready = false;
};

struct PreviewSink::Pieces {
    std::mutex mutex;
    std::condition_variable packed;          // a piece is ready, or packing failed
    std::map<uint32_t, PartialRow> partial;  // by preview row
    std::map<uint32_t, Piece> pieces;        // by piece: begun and not yet put
    std::deque<uint32_t> toPack;             // finished pieces waiting for a packer
    unsigned packers = 0;                    // threads packing now
    std::exception_ptr failure;              // what a packer threw
    // Rows of pieces already packed, kept for the next pieces: a page needs only as many as
    // pieces are in the making at once.
    std::vector<std::vector<uint8_t>> spare;
};

uint32_t PreviewFactor(const RasterGeometry& geometry, uint32_t longestSide) {
    const uint32_t longest = std::max(geometry.width, geometry.height);
    const uint32_t side = std::max(longestSide, 1u);
    // Rounding up keeps the longest side within the limit: 5000 over 2400 gives (5000 + 2399) /
    // 2400 = 3 and so 1667 pixels, where a factor of 2 would leave 2500.
    return std::max<uint32_t>(1, (longest + side - 1) / side);
}

PreviewSink::PreviewSink(const RasterGeometry& geometry, uint32_t factor, const InkTable& inks,
                         Output out, size_t pieceBytes)
    : geometry_(geometry),
      factor_(std::max(factor, 1u)),
      inkSteps_(InkSteps(geometry, factor_)),
      out_(std::move(out)),
      width_((geometry.width + factor_ - 1) / factor_),
      height_((geometry.height + factor_ - 1) / factor_),
      pieceRows_(static_cast<uint32_t>(std::clamp<size_t>(
          pieceBytes / std::max<size_t>(size_t{width_} * 3, 1), 1, std::max(height_, 1u)))),
      pieceCount_((height_ + pieceRows_ - 1) / pieceRows_),
      toSrgb_(kSrgbSteps + 1),
      pieces_(std::make_unique<Pieces>()) {
    for (size_t i = 0; i < 16; ++i) {
        for (size_t c = 0; c < 3; ++c)
            inks_[i][c] = uint32_t(std::lround(std::clamp(inks[i][c], 0.0, 1.0) * inkSteps_));
    }
    for (uint32_t i = 0; i <= kSrgbSteps; ++i) {
        toSrgb_[i] =
            static_cast<uint8_t>(std::lround(tools::LinearToSrgb(double(i) / kSrgbSteps) * 255.0));
    }
}

PreviewSink::~PreviewSink() = default;

uint32_t PreviewSink::RowsOfRow(uint32_t row) const {
    return static_cast<uint32_t>(
        std::min<uint64_t>(factor_, uint64_t{geometry_.height} - uint64_t{row} * factor_));
}

uint32_t PreviewSink::RowsOfPiece(uint32_t piece) const {
    return std::min(pieceRows_, height_ - piece * pieceRows_);
}

void PreviewSink::AddRasterRow(const RasterBand& band, uint32_t y, std::vector<uint8_t>& combos,
                               std::vector<uint32_t>& sums) const {
    RowCombinations(geometry_, band, y, combos);
    uint32_t* px = sums.data();
    uint32_t left = factor_;  // raster columns until the next preview pixel
    for (uint32_t x = 0; x < geometry_.width; ++x) {
        const auto& ink = inks_[combos[x]];
        px[0] += ink[0];
        px[1] += ink[1];
        px[2] += ink[2];
        if (--left == 0) {
            left = factor_;
            px += 3;
        }
    }
}

std::any PreviewSink::Digest(const RasterBand& band) const {
    if (band.rows == 0)
        return {};
    std::vector<uint32_t> sums(size_t{width_} * 3);
    // Room for the whole bytes of a row of planes.
    std::vector<uint8_t> combos(geometry_.rowBytes * 8);
    const uint32_t end = band.y0 + band.rows;
    for (uint32_t row = band.y0 / factor_; row <= (end - 1) / factor_; ++row) {
        const uint64_t first = uint64_t{row} * factor_;
        const uint32_t top = static_cast<uint32_t>(std::max<uint64_t>(band.y0, first));
        const uint32_t bottom = static_cast<uint32_t>(std::min<uint64_t>(end, first + factor_));
        std::fill(sums.begin(), sums.end(), 0);
        for (uint32_t y = top; y < bottom; ++y)
            AddRasterRow(band, y, combos, sums);
        // A row cut by the band's edge waits for the bands that bring the rest of it.
        if (bottom - top < RowsOfRow(row) && !Merge(row, bottom - top, sums))
            continue;
        FinishRow(row, sums);
    }
    return {};
}

// Adds a band's part of `row`; true, with the row's whole sums in `sums`, when that part was the
// last.
bool PreviewSink::Merge(uint32_t row, uint32_t rasterRows, std::vector<uint32_t>& sums) const {
    std::lock_guard lock(pieces_->mutex);
    PartialRow& partial = pieces_->partial[row];
    if (partial.sums.empty()) {
        partial.sums = sums;
    } else {
        for (size_t i = 0; i < sums.size(); ++i)
            partial.sums[i] += sums[i];
    }
    partial.rasterRows += rasterRows;
    if (partial.rasterRows < RowsOfRow(row))
        return false;
    sums.swap(partial.sums);
    pieces_->partial.erase(row);
    return true;
}

void PreviewSink::FinishRow(uint32_t row, const std::vector<uint32_t>& sums) const {
    const uint32_t index = row / pieceRows_;
    const uint32_t rows = RowsOfPiece(index);
    const size_t rowBytes = size_t{width_} * 3;
    Piece* piece;
    {
        std::lock_guard lock(pieces_->mutex);
        piece = &pieces_->pieces[index];  // map entries stay where they are
        if (piece->rows.empty()) {
            if (!pieces_->spare.empty()) {
                piece->rows.swap(pieces_->spare.back());
                pieces_->spare.pop_back();
            }
            piece->rows.resize(rows * rowBytes);
        }
    }
    // This thread alone writes the row's place in the piece.
    ToSrgb(row, sums, piece->rows.data() + (row - index * pieceRows_) * rowBytes);
    std::unique_lock lock(pieces_->mutex);
    if (++piece->rowsDone < rows)
        return;
    pieces_->toPack.push_back(index);
    // Packing is the output's work (deflating, say). The writer packs the piece it needs next
    // when nobody has taken it, so that with one or a few converters the packing runs beside
    // the converting; converters pack the older pieces beyond kLeftForTheWriter waiting, so
    // that the writer does not fall behind many converters or stall them when it is descheduled
    // on a loaded machine; and at most kPackers converters at once, each packer holding memory
    // of its own.
    while (pieces_->toPack.size() > kLeftForTheWriter && pieces_->packers < kPackers) {
        const uint32_t oldest = pieces_->toPack.front();
        pieces_->toPack.pop_front();
        Pack(lock, oldest);
    }
}

// With the lock held, and `index` taken from the pieces waiting: packs the piece.
void PreviewSink::Pack(std::unique_lock<std::mutex>& lock, uint32_t index) const {
    ++pieces_->packers;
    Piece& piece = pieces_->pieces[index];
    std::vector<uint8_t> rows;
    rows.swap(piece.rows);
    lock.unlock();
    try {
        std::any packed = out_.pack(rows.data(), size_t{width_} * 3, RowsOfPiece(index),
                                    index + 1 == pieceCount_);
        lock.lock();
        piece.packed = std::move(packed);
        piece.ready = true;
        pieces_->spare.push_back(std::move(rows));
    } catch (...) {
        if (!lock.owns_lock())
            lock.lock();
        pieces_->failure = std::current_exception();
        pieces_->packed.notify_all();
        --pieces_->packers;
        throw;
    }
    pieces_->packed.notify_all();
    --pieces_->packers;
}

void PreviewSink::ToSrgb(uint32_t row, const std::vector<uint32_t>& sums, uint8_t* to) const {
    const double rows = RowsOfRow(row);
    // The last column of pixels may cover fewer raster columns.
    const double whole = double(kSrgbSteps) / (double(inkSteps_) * rows * factor_);
    const double last = double(kSrgbSteps) /
                        (double(inkSteps_) * rows * (geometry_.width - (width_ - 1) * factor_));
    for (uint32_t x = 0; x < width_; ++x) {
        // The average in steps of 1 / kSrgbSteps, rounded.
        const double scale = x + 1 < width_ ? whole : last;
        for (size_t c = 0; c < 3; ++c) {
            const double steps = double(sums[size_t{x} * 3 + c]) * scale + 0.5;
            to[size_t{x} * 3 + c] = toSrgb_[std::min<size_t>(size_t(steps), kSrgbSteps)];
        }
    }
}

void PreviewSink::Write(const RasterBand& band, const std::any&) {
    // Bands arrive in order: every raster row above the band's end has been digested.
    const uint64_t rowsIn = uint64_t{band.y0} + band.rows;
    while (nextPiece_ < pieceCount_ &&
           std::min<uint64_t>(uint64_t{nextPiece_ + 1} * pieceRows_ * factor_, geometry_.height) <=
               rowsIn) {
        std::any packed;
        {
            // Its rows are finished: it is packed, being packed, or waiting for this thread.
            std::unique_lock lock(pieces_->mutex);
            const auto at = pieces_->pieces.find(nextPiece_);
            if (at == pieces_->pieces.end() || at->second.rowsDone != RowsOfPiece(nextPiece_))
                throw std::runtime_error("the preview is missing rows of the raster");
            auto& waiting = pieces_->toPack;
            if (const auto it = std::find(waiting.begin(), waiting.end(), nextPiece_);
                it != waiting.end()) {
                waiting.erase(it);
                Pack(lock, nextPiece_);
            }
            pieces_->packed.wait(lock, [&] { return at->second.ready || pieces_->failure; });
            if (!at->second.ready)
                std::rethrow_exception(pieces_->failure);
            packed = std::move(at->second.packed);
            pieces_->pieces.erase(at);
        }
        out_.put(packed);
        ++nextPiece_;
    }
}

void PreviewSink::Finish() {
    if (nextPiece_ != pieceCount_)
        throw std::runtime_error("the preview is missing rows of the raster");
}

PreviewSink::Output PreviewPixels(std::vector<uint8_t>& pixels) {
    return {[](const uint8_t* rows, size_t rowBytes, uint32_t count, bool) -> std::any {
                return std::vector<uint8_t>(rows, rows + rowBytes * count);
            },
            [&pixels](std::any& piece) {
                const auto& rows = std::any_cast<const std::vector<uint8_t>&>(piece);
                pixels.insert(pixels.end(), rows.begin(), rows.end());
            }};
}

PreviewSink::Output PreviewPng(DeflatedPngWriter& png, const RowDeflater& deflater) {
    return {
        [&deflater](const uint8_t* rows, size_t rowBytes, uint32_t count, bool last) -> std::any {
            return deflater.Deflate(rows, rowBytes, rowBytes, count, last);
        },
        [&png](std::any& piece) { png.Append(std::any_cast<const DeflatedRows&>(piece)); }};
}

RgbImage SimulatedPrint(const Raster& raster, uint32_t factor, const InkTable& inks) {
    RgbImage image;
    PreviewSink sink(raster.geometry, factor, inks, PreviewPixels(image.pixels));
    image.width = sink.Width();
    image.height = sink.Height();
    RasterBand band{0, raster.geometry.height, raster.bytes};
    sink.Write(band, sink.Digest(band));
    sink.Finish();
    return image;
}

}  // namespace veldrina::cli
