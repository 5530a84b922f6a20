#include "band_converter.h"

#include <algorithm>
#include <cstring>

#include "threshold_matrix.h"

namespace veldrina::cups {

namespace {

constexpr size_t kBandPixels = size_t{1} << 18;
constexpr int32_t kLayoutRgb = 1;     // three bytes R, G, B per pixel
constexpr int32_t kOutputPlanes = 4;  // four planes C, M, Y, K
constexpr uint16_t kDibBits = 24;     // the black-only bitmap: B, G, R per pixel
constexpr size_t kDibRowAlign = 4;

size_t DibStride(uint32_t width) {
    return (size_t{width} * 3 + kDibRowAlign - 1) / kDibRowAlign * kDibRowAlign;
}

}  // namespace

uint32_t BandRows(uint32_t width) {
    return static_cast<uint32_t>(std::max<size_t>(1, kBandPixels / std::max<uint32_t>(width, 1)));
}

BandConverter::BandConverter(ColorTransform* transform, const ThresholdMatrixSet& matrices,
                             bool blackOnly, const PageFormat& format, uint32_t maxRows)
    : transform_(transform), matrices_(matrices), blackOnly_(blackOnly), format_(format) {
    planes_.resize(format.planeRowBytes * maxRows * 4);
    if (blackOnly)
        pixels_.resize(DibStride(format.width) * maxRows);
    else if (format.pixels == InputPixels::kGray)
        pixels_.resize(size_t{format.width} * 3 * maxRows);
}

uint32_t BandConverter::Convert(const uint8_t* input, uint32_t rows, uint64_t firstRow) {
    planeSize_ = format_.planeRowBytes * rows;
    // Each band starts its matrices on the row the page has reached.
    const ThresholdMatrixSet set = screens::ShiftRows(matrices_, firstRow);
    return blackOnly_ ? ConvertBlack(input, rows, set) : ConvertColour(input, rows, set);
}

uint32_t BandConverter::ConvertColour(const uint8_t* input, uint32_t rows,
                                      const ThresholdMatrixSet& set) {
    const size_t rgbRowBytes = size_t{format_.width} * 3;
    // The library reads layout-1 rows without writing them; its argument is not const.
    auto* rgb = const_cast<uint8_t*>(input);
    if (format_.pixels == InputPixels::kGray) {
        const size_t n = size_t{format_.width} * rows;
        for (size_t i = 0; i < n; ++i)
            std::memset(&pixels_[i * 3], input[i], 3);
        rgb = pixels_.data();
    }
    return TranslateRGBBitmapToBinary(transform_, rgb, kLayoutRgb,
                                      static_cast<int32_t>(format_.width),
                                      static_cast<int32_t>(rows), static_cast<int32_t>(rgbRowBytes),
                                      planes_.data(), kOutputPlanes, &set, 0);
}

uint32_t BandConverter::ConvertBlack(const uint8_t* input, uint32_t rows,
                                     const ThresholdMatrixSet& set) {
    // A top-down 24-bit device-independent bitmap of the band: B, G, R, rows padded to 4 bytes.
    const size_t stride = DibStride(format_.width);
    const bool gray = format_.pixels == InputPixels::kGray;
    for (uint32_t y = 0; y < rows; ++y) {
        uint8_t* out = &pixels_[y * stride];
        for (uint32_t x = 0; x < format_.width; ++x) {
            const uint8_t* in = gray ? &input[size_t{y} * format_.width + x]
                                     : &input[(size_t{y} * format_.width + x) * 3];
            out[x * 3 + 0] = gray ? in[0] : in[2];
            out[x * 3 + 1] = gray ? in[0] : in[1];
            out[x * 3 + 2] = in[0];
        }
    }
    // Only the K plane is written; C, M and Y stay blank.
    std::fill(planes_.begin(), planes_.begin() + static_cast<ptrdiff_t>(planeSize_ * 4), 0);

    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = static_cast<int32_t>(format_.width);
    info.biHeight = -static_cast<int32_t>(rows);  // top-down
    info.biPlanes = 1;
    info.biBitCount = kDibBits;
    info.biCompression = BI_RGB;
    // The readers look for a colour table after the header; a 24-bit bitmap has none, but the
    // header is followed by room for one all the same.
    struct {
        BITMAPINFOHEADER header;
        uint8_t table[1024];
    } described{info, {}};

    const RECTL whole{0, 0, static_cast<int32_t>(format_.width), static_cast<int32_t>(rows)};
    PlaneSurface surface{};
    surface.width = whole.right;
    surface.height = whole.bottom;
    surface.stride = static_cast<int32_t>(format_.planeRowBytes);
    surface.planes[3] = planes_.data() + 3 * planeSize_;
    return TranslateStretchRGBBitmapToGrayBinary(transform_, pixels_.data(), &described.header,
                                                 &whole, &whole, &surface, &whole, &set, 0);
}

}  // namespace veldrina::cups
