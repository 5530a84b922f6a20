/*
 * Shrinks a raster of ink dots to sRGB rows by averaging blocks of factor x factor pixels in
 * linear light. Digest does the heavy part for one band: it looks up the colour of each pixel's
 * ink combination and adds it to the sums, reading only members that stay fixed after
 * construction. Write adds those sums to the pending row, which neighbouring bands may share, and
 * Emit averages, encodes and hands out a finished row. Write must get the bands from top to
 * bottom, and Finish checks that the last row came out.
 */
#include "preview.h"

#include "byte_size.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace veldrina::cli {

namespace {

// The table has one entry more than this, so linear 1.0 has index 65535 to itself.
constexpr uint32_t kSrgbSteps = 65535;

// Sums of one band's preview rows: rows `first` .. first + rows - 1, 3 floats a preview pixel.
struct PreviewDigest {
    uint32_t first = 0;
    uint32_t rows = 0;
    std::vector<float> sums;
};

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

}  // namespace

uint32_t PreviewFactor(const RasterGeometry& geometry, uint32_t longestSide) {
    const uint32_t longest = std::max(geometry.width, geometry.height);
    const uint32_t side = std::max(longestSide, 1u);
    // Rounding up keeps the longest side within the limit: 5000 over 2400 gives (5000 + 2399) /
    // 2400 = 3 and so 1667 pixels, where a factor of 2 would leave 2500.
    return std::max<uint32_t>(1, (longest + side - 1) / side);
}

// The size is rounded up so that a partial block at an edge still gets a pixel: width 10 at factor
// 4 gives 3. `factor_` must stay declared before `width_` and `height_`, which divide by it.
PreviewSink::PreviewSink(const RasterGeometry& geometry, uint32_t factor, const InkTable& inks,
                         RowsOut out)
    : geometry_(geometry),
      factor_(std::max(factor, 1u)),
      out_(std::move(out)),
      width_((geometry.width + factor_ - 1) / factor_),
      height_((geometry.height + factor_ - 1) / factor_),
      toSrgb_(kSrgbSteps + 1),
      pending_(size_t{width_} * 3, 0.0f),
      row_(size_t{width_} * 3) {
    for (size_t i = 0; i < 16; ++i) {
        for (size_t c = 0; c < 3; ++c)
            inks_[i][c] = static_cast<float>(std::clamp(inks[i][c], 0.0, 1.0));
    }
    for (uint32_t i = 0; i <= kSrgbSteps; ++i) {
        toSrgb_[i] =
            static_cast<uint8_t>(std::lround(tools::LinearToSrgb(double(i) / kSrgbSteps) * 255.0));
    }
}

std::any PreviewSink::Digest(const RasterBand& band) const {
    PreviewDigest digest;
    if (band.rows == 0)
        return digest;
    // A band may begin or end inside a preview row. Raster rows 6 to 10 at factor 4 give first = 1
    // and rows = 2 - 1 + 1 = 2, both only partly summed here.
    digest.first = band.y0 / factor_;
    digest.rows = (band.y0 + band.rows - 1) / factor_ - digest.first + 1;
    digest.sums.assign(
        CheckedBytes(uint64_t{digest.rows} * width_, 3 * sizeof(float), "preview band") /
            sizeof(float),
        0.0f);
    // Room for the whole bytes of a row of planes.
    std::vector<uint8_t> combos(geometry_.rowBytes * 8);
    for (uint32_t y = band.y0; y < band.y0 + band.rows; ++y) {
        RowCombinations(geometry_, band, y, combos);
        float* px = &digest.sums[size_t{y / factor_ - digest.first} * width_ * 3];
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
    return digest;
}

void PreviewSink::Write(const RasterBand& band, const std::any& any) {
    const auto& digest = std::any_cast<const PreviewDigest&>(any);
    for (uint32_t r = 0; r < digest.rows; ++r) {
        // Bands arrive in order: a later row means the pending one is complete.
        if (digest.first + r != pendingRow_)
            Emit();
        const float* sums = &digest.sums[size_t{r} * width_ * 3];
        for (size_t i = 0; i < pending_.size(); ++i)
            pending_[i] += sums[i];
    }
    rowsIn_ = band.y0 + band.rows;
    // Emits as soon as the pending row has all its raster rows; without this the last row would
    // never come out, as no later band pushes it. The minimum covers a bottom row with fewer
    // raster rows than the factor.
    if (pendingRow_ < height_ &&
        rowsIn_ >= std::min<uint64_t>(uint64_t{pendingRow_ + 1} * factor_, geometry_.height)) {
        Emit();
    }
}

void PreviewSink::Finish() {
    if (pendingRow_ != height_)
        throw std::runtime_error("the preview is missing rows of the raster");
}

void PreviewSink::Emit() {
    const uint32_t rows = std::min(factor_, geometry_.height - pendingRow_ * factor_);
    for (uint32_t x = 0; x < width_; ++x) {
        const uint32_t columns = std::min(factor_, geometry_.width - x * factor_);
        // Turns a sum straight into a table index: two pixels of reflectance 1 in a 2 x 2 block
        // give 2 * 65535 / 4 = 32767.5, rounded to 32768. Edge blocks divide by the pixels they
        // really cover.
        const float scale = float(kSrgbSteps) / float(rows * columns);
        for (size_t c = 0; c < 3; ++c) {
            const float l =
                std::clamp(pending_[size_t{x} * 3 + c] * scale, 0.0f, float(kSrgbSteps));
            row_[size_t{x} * 3 + c] = toSrgb_[size_t(l + 0.5f)];  // l >= 0: rounded
        }
    }
    out_(row_.data());
    std::fill(pending_.begin(), pending_.end(), 0.0f);
    ++pendingRow_;
}

RgbImage SimulatedPrint(const Raster& raster, uint32_t factor, const InkTable& inks) {
    RgbImage image;
    PreviewSink sink(raster.geometry, factor, inks, [&](const uint8_t* row) {
        image.pixels.insert(image.pixels.end(), row, row + size_t{image.width} * 3);
    });
    // Set before Write, because the callback reads the width to know how long a row is.
    image.width = sink.Width();
    image.height = sink.Height();
    RasterBand band{0, raster.geometry.height, raster.bytes};
    sink.Write(band, sink.Digest(band));
    sink.Finish();
    return image;
}

}  // namespace veldrina::cli
