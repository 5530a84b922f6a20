// A scene for the stretched conversions: an 8-bit palette bitmap whose pixel values are small
// indices, a palette that spells index bit p as 0 or 255 in byte p, a four-plane surface filled
// with a sentinel, and threshold matrices of one cell of 127 (polarity 1). With flag 0x04 the
// four planes of a destination pixel then spell the index of the source pixel it took.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "dib_fixture.h"
#include "image_builder.h"
#include "veldrina/veldrina.h"

namespace stretch_test {

inline constexpr uint8_t kSentinel = 0xA5;
inline constexpr uint32_t kNoConversion = 0x04;

class Surface {
  public:
    // height < 0: rows stored last row first. Each row has one spare byte after its pixels.
    Surface(int32_t width, int32_t height, uint8_t fill = kSentinel)
        : width_(width), height_(height), stride_((width + 7) / 8 + 1) {
        const int32_t rows = height < 0 ? -height : height;
        for (auto& plane : bytes_) {
            plane.assign(static_cast<size_t>(rows) * static_cast<size_t>(stride_), fill);
        }
        surface_ = PlaneSurface{width, height, stride_, 0, 0, {}};
        for (int p = 0; p < 4; ++p) {
            surface_.planes[p] = bytes_[static_cast<size_t>(p)].data();
        }
    }

    const PlaneSurface* get() const { return &surface_; }
    PlaneSurface* get() { return &surface_; }
    int32_t stride() const { return stride_; }
    int32_t rows() const { return height_ < 0 ? -height_ : height_; }
    std::vector<uint8_t>& plane(int p) { return bytes_[static_cast<size_t>(p)]; }
    const std::array<std::vector<uint8_t>, 4>& planes() const { return bytes_; }

    // The byte holding pixel x of surface row y.
    uint8_t& Byte(int p, int32_t x, int32_t y) {
        const int32_t stored = height_ > 0 ? y : rows() - 1 - y;
        return bytes_[static_cast<size_t>(p)][static_cast<size_t>(stored * stride_ + x / 8)];
    }
    bool Bit(int p, int32_t x, int32_t y) { return (Byte(p, x, y) >> (7 - x % 8)) & 1; }
    // The index the four planes spell at (x, y).
    int Index(int32_t x, int32_t y) {
        int index = 0;
        for (int p = 0; p < 4; ++p) {
            index |= Bit(p, x, y) << p;
        }
        return index;
    }

  private:
    int32_t width_, height_, stride_;
    std::array<std::vector<uint8_t>, 4> bytes_;
    PlaneSurface surface_;
};

// An 8-bit bitmap; pixel (x, y), y counted from the top of the image, holds index(x, y).
// height > 0 stores the rows bottom-up, as device-independent bitmaps do.
class PaletteBitmap {
  public:
    PaletteBitmap(int32_t width, int32_t height, const std::function<int(int, int)>& index)
        : header_(width, height, 8), stride_((width + 3) / 4 * 4) {
        const int32_t rows = height < 0 ? -height : height;
        bits_.assign(static_cast<size_t>(stride_) * static_cast<size_t>(rows), 0);
        for (int y = 0; y < rows; ++y) {
            const int stored = height > 0 ? rows - 1 - y : y;
            for (int x = 0; x < width; ++x) {
                bits_[static_cast<size_t>(stored * stride_ + x)] =
                    static_cast<uint8_t>(index(x, y));
            }
        }
        for (int v = 0; v < 256; ++v) {
            header_.SetEntry(v, (v & 1) ? 255 : 0, (v & 2) ? 255 : 0, (v & 4) ? 255 : 0,
                             (v & 8) ? 255 : 0);
        }
    }

    const void* bits() const { return bits_.data(); }
    DibHeader& header() { return header_; }
    const BITMAPINFOHEADER* info() const { return header_.get(); }

  private:
    DibHeader header_;
    int32_t stride_;
    std::vector<uint8_t> bits_;
};

// Four planes of width x height cells, all of one value; polarity 1.
class Matrices {
  public:
    explicit Matrices(uint8_t threshold = 127, uint32_t width = 1, uint32_t height = 1) {
        for (int p = 0; p < 4; ++p) {
            cells_[static_cast<size_t>(p)].assign(width * height, threshold);
            set_.planes[p] = ThresholdPlane{width,
                                            height,
                                            0,
                                            0,
                                            static_cast<int32_t>(width),
                                            0,
                                            cells_[static_cast<size_t>(p)].data()};
        }
        set_.polarity = 1;
    }
    ThresholdMatrixSet* get() { return &set_; }
    std::vector<uint8_t>& cells(int p) { return cells_[static_cast<size_t>(p)]; }

  private:
    std::array<std::vector<uint8_t>, 4> cells_;
    ThresholdMatrixSet set_{};
};

inline vtest::TransformPtr EmptyTransform() {
    return vtest::MakeTransform(vtest::ImageSpec{});
}

// The source offset that destination offset u takes when n pixels are stretched onto m:
// (u x step + half) >> 32 with both quotients truncated.
inline int64_t StretchedOffset(int64_t u, int64_t n, int64_t m) {
    const int64_t step = (n << 32) / m;
    const int64_t half = (n << 32) / (2 * m);
    return (u * step + half) >> 32;
}

}  // namespace stretch_test
