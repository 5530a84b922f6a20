#include "preview.h"

#include <algorithm>
#include <cmath>

#include "printer_model.h"
#include "test_chart.h"

namespace veldrina::cli {

namespace {

constexpr uint32_t kPerceivedBlock = 6;  // the eye averages dots over about this many pixels
constexpr uint32_t kGap = 8;
constexpr uint32_t kCaption = 24;

uint8_t FromLinear(double l) {
    return static_cast<uint8_t>(std::lround(tools::LinearToSrgb(l) * 255.0));
}

// sRGB bytes of linear values in steps of 1/4096, for the per-pixel conversions.
class FromLinearTable {
  public:
    FromLinearTable() {
        for (size_t i = 0; i < table_.size(); ++i)
            table_[i] = FromLinear(double(i) / kSteps);
    }
    uint8_t operator()(double l) const {
        return table_[size_t(std::lround(std::clamp(l, 0.0, 1.0) * kSteps))];
    }

  private:
    static constexpr double kSteps = 4096;
    std::array<uint8_t, 4097> table_{};
};

int Combination(const Raster& raster, uint32_t x, uint32_t y) {
    int combo = 0;
    for (int p = raster.blackOnly ? 3 : 0; p < 4; ++p)
        combo |= raster.Dot(p, x, y) ? 1 << p : 0;
    return combo;
}

// The input as the conversion places it on the raster.
RgbImage InputPanel(const RgbImage& input, const RenderRequest& request, const Raster& raster) {
    RgbImage panel{raster.width, raster.height,
                   std::vector<uint8_t>(size_t{raster.width} * raster.height * 3, 255)};
    if (!request.stretch && !request.scale)
        return input;
    RenderRequest::Stretch s{};
    if (request.stretch) {
        s = *request.stretch;
    } else {
        s.source = {0, 0, int32_t(input.width), int32_t(input.height)};
        s.destination = {0, 0, int32_t(raster.width), int32_t(raster.height)};
    }
    const bool bilinear = !request.stretch && !request.gray;
    const double sx0 = s.source.left, sx1 = s.source.right, sy0 = s.source.top,
                 sy1 = s.source.bottom;
    const int32_t dl = s.destination.left, dr = s.destination.right;
    const int32_t dt = std::min(s.destination.top, s.destination.bottom);
    const int32_t db = std::max(s.destination.top, s.destination.bottom);
    const bool flipY = s.destination.top > s.destination.bottom;
    for (int32_t y = dt; y < db; ++y) {
        const double v = ((flipY ? db - 1 - y : y - dt) + 0.5) / (db - dt);
        for (int32_t x = dl; x < dr; ++x) {
            const double u = (x - dl + 0.5) / (dr - dl);
            // Source position, in pixel-index units (pixel i spans i - 0.5 .. i + 0.5); a
            // reversed source rectangle runs backwards.
            const double fx = sx0 + u * (sx1 - sx0) - 0.5;
            const double fy = sy0 + v * (sy1 - sy0) - 0.5;
            uint8_t* out = panel.At(uint32_t(x), uint32_t(y));
            const bool clipped = request.stretch && (x < s.clip.left || x >= s.clip.right ||
                                                     y < s.clip.top || y >= s.clip.bottom);
            if (clipped) {
                // Outside the clip nothing is rendered: shown faded.
                const uint8_t* in = input.At(
                    uint32_t(std::clamp<double>(std::floor(fx + 0.5), 0, input.width - 1)),
                    uint32_t(std::clamp<double>(std::floor(fy + 0.5), 0, input.height - 1)));
                for (int c = 0; c < 3; ++c)
                    out[c] = uint8_t(255 - (255 - in[c]) / 4);
                continue;
            }
            if (!bilinear) {
                const auto ix =
                    uint32_t(std::clamp<double>(std::floor(fx + 0.5), 0, input.width - 1));
                const auto iy =
                    uint32_t(std::clamp<double>(std::floor(fy + 0.5), 0, input.height - 1));
                std::copy_n(input.At(ix, iy), 3, out);
                continue;
            }
            const double cx = std::clamp(fx, 0.0, double(input.width - 1));
            const double cy = std::clamp(fy, 0.0, double(input.height - 1));
            const auto x0 = uint32_t(cx), y0 = uint32_t(cy);
            const uint32_t x1 = std::min(x0 + 1, input.width - 1),
                           y1 = std::min(y0 + 1, input.height - 1);
            const double ax = cx - x0, ay = cy - y0;
            for (int c = 0; c < 3; ++c) {
                const double top = input.At(x0, y0)[c] * (1 - ax) + input.At(x1, y0)[c] * ax;
                const double bottom = input.At(x0, y1)[c] * (1 - ax) + input.At(x1, y1)[c] * ax;
                out[c] = uint8_t(std::lround(top * (1 - ay) + bottom * ay));
            }
        }
    }
    return panel;
}

void Blit(RgbImage& onto, const RgbImage& panel, uint32_t x0, uint32_t y0) {
    for (uint32_t y = 0; y < panel.height && y0 + y < onto.height; ++y) {
        for (uint32_t x = 0; x < panel.width && x0 + x < onto.width; ++x) {
            std::copy_n(panel.At(x, y), 3, onto.At(x0 + x, y0 + y));
        }
    }
}

}  // namespace

// The dots averaged over blocks in linear light, then spread back over the full size by
// bilinear interpolation between block centres.
RgbImage PerceivedTone(const Raster& raster, const tools::InkTable* inks) {
    const auto combos = inks != nullptr ? *inks : tools::InkCombinations();
    const uint32_t bw = (raster.width + kPerceivedBlock - 1) / kPerceivedBlock;
    const uint32_t bh = (raster.height + kPerceivedBlock - 1) / kPerceivedBlock;
    std::vector<double> blocks(size_t{bw} * bh * 3, 0.0);
    std::vector<uint32_t> counts(size_t{bw} * bh, 0);
    for (uint32_t y = 0; y < raster.height; ++y) {
        for (uint32_t x = 0; x < raster.width; ++x) {
            const size_t b = size_t{y / kPerceivedBlock} * bw + x / kPerceivedBlock;
            const auto& r = combos[size_t(Combination(raster, x, y))];
            for (int c = 0; c < 3; ++c)
                blocks[b * 3 + c] += r[c];
            ++counts[b];
        }
    }
    for (size_t b = 0; b < counts.size(); ++b) {
        for (int c = 0; c < 3; ++c)
            blocks[b * 3 + c] /= counts[b];
    }
    const FromLinearTable toSrgb;
    RgbImage panel{raster.width, raster.height,
                   std::vector<uint8_t>(size_t{raster.width} * raster.height * 3)};
    for (uint32_t y = 0; y < raster.height; ++y) {
        const double fy = std::clamp((y + 0.5) / kPerceivedBlock - 0.5, 0.0, double(bh - 1));
        const auto y0 = uint32_t(fy);
        const uint32_t y1 = std::min(y0 + 1, bh - 1);
        const double ay = fy - y0;
        for (uint32_t x = 0; x < raster.width; ++x) {
            const double fx = std::clamp((x + 0.5) / kPerceivedBlock - 0.5, 0.0, double(bw - 1));
            const auto x0 = uint32_t(fx);
            const uint32_t x1 = std::min(x0 + 1, bw - 1);
            const double ax = fx - x0;
            for (int c = 0; c < 3; ++c) {
                auto at = [&](uint32_t bx, uint32_t by) {
                    return blocks[(size_t{by} * bw + bx) * 3 + c];
                };
                const double l = (at(x0, y0) * (1 - ax) + at(x1, y0) * ax) * (1 - ay) +
                                 (at(x0, y1) * (1 - ax) + at(x1, y1) * ax) * ay;
                panel.At(x, y)[c] = toSrgb(l);
            }
        }
    }
    return panel;
}

RgbImage CompositeDots(const Raster& raster, const tools::InkTable* inks) {
    const auto combos = inks != nullptr ? *inks : tools::InkCombinations();
    std::array<std::array<uint8_t, 3>, 16> srgb{};
    for (size_t i = 0; i < 16; ++i) {
        for (int c = 0; c < 3; ++c)
            srgb[i][c] = FromLinear(combos[i][c]);
    }
    RgbImage image{raster.width, raster.height,
                   std::vector<uint8_t>(size_t{raster.width} * raster.height * 3)};
    for (uint32_t y = 0; y < raster.height; ++y) {
        for (uint32_t x = 0; x < raster.width; ++x) {
            std::copy_n(srgb[size_t(Combination(raster, x, y))].data(), 3, image.At(x, y));
        }
    }
    return image;
}

RgbImage MakePreview(const RgbImage& input, const RenderRequest& request, const Raster& raster,
                     const tools::InkTable* inks) {
    const RgbImage inputPanel = InputPanel(input, request, raster);
    const RgbImage dots = CompositeDots(raster, inks);
    const RgbImage perceived = PerceivedTone(raster, inks);
    const uint32_t width = inputPanel.width + dots.width + perceived.width + 2 * kGap;
    const uint32_t height = kCaption + std::max(inputPanel.height, raster.height);
    RgbImage preview{width, height, std::vector<uint8_t>(size_t{width} * height * 3, 128)};
    const std::array<uint8_t, 3> caption{255, 255, 255};
    DrawText(preview, 4, 5, 2, "INPUT", caption);
    DrawText(preview, int(inputPanel.width + kGap + 4), 5, 2, "DOTS ON PAPER", caption);
    DrawText(preview, int(inputPanel.width + dots.width + 2 * kGap + 4), 5, 2, "PERCEIVED TONE",
             caption);
    Blit(preview, inputPanel, 0, kCaption);
    Blit(preview, dots, inputPanel.width + kGap, kCaption);
    Blit(preview, perceived, inputPanel.width + dots.width + 2 * kGap, kCaption);
    return preview;
}

}  // namespace veldrina::cli
