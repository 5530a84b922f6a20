// Throughput of the stretched conversion to four planes: a 1200 x 800 photo-like source, 24-bit
// and 8-bit palette, onto destinations of the same size, twice the size and half the size,
// through a transform with one random 17-point "RGB " to "CMYK" link (engine A) and 16 x 16
// threshold matrices. Items are destination pixels, so items_per_second is destination pixels
// per second; the source megapixels of each case are reported as a counter.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "image_builder.h"
#include "veldrina/veldrina.h"

namespace {

constexpr int32_t kSrcWidth = 1200;
constexpr int32_t kSrcHeight = 800;

uint32_t Next(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// A smooth image with some noise: neighbouring pixels are close, as in photographs.
uint8_t Channel(int x, int y, int c, uint32_t& state) {
    const int base = (x * (c + 1) / 5 + y * (3 - c) / 4) & 0xFF;
    return static_cast<uint8_t>((base + static_cast<int>(Next(state) % 9)) & 0xFF);
}

struct Source {
    std::vector<uint8_t> info;  // header and colour table
    std::vector<uint8_t> bits;

    explicit Source(uint16_t bitCount) : info(40 + 1024, 0) {
        BITMAPINFOHEADER h{};
        h.biSize = 40;
        h.biWidth = kSrcWidth;
        h.biHeight = kSrcHeight;
        h.biPlanes = 1;
        h.biBitCount = bitCount;
        std::memcpy(info.data(), &h, sizeof h);
        const int32_t stride = (kSrcWidth * bitCount + 31) / 32 * 4;
        bits.assign(static_cast<size_t>(stride) * kSrcHeight, 0);
        uint32_t state = 99;
        if (bitCount == 8) {
            for (int v = 0; v < 256; ++v) {
                for (int c = 0; c < 3; ++c) {
                    info[static_cast<size_t>(40 + 4 * v + c)] = static_cast<uint8_t>(Next(state));
                }
            }
        }
        for (int y = 0; y < kSrcHeight; ++y) {
            uint8_t* row = &bits[static_cast<size_t>(y) * static_cast<size_t>(stride)];
            for (int x = 0; x < kSrcWidth; ++x) {
                if (bitCount == 8) {
                    row[x] = Channel(x, y, 0, state);
                } else {
                    for (int c = 0; c < 3; ++c) {
                        row[3 * x + c] = Channel(x, y, c, state);
                    }
                }
            }
        }
    }
    const BITMAPINFOHEADER* header() const {
        return reinterpret_cast<const BITMAPINFOHEADER*>(info.data());
    }
};

struct Screens {
    std::vector<uint8_t> cells[4];
    ThresholdMatrixSet set{};
    Screens() {
        uint32_t state = 5;
        set.polarity = 1;
        for (int p = 0; p < 4; ++p) {
            cells[p].resize(256);
            for (uint8_t& cell : cells[p]) {
                cell = static_cast<uint8_t>(Next(state));
            }
            set.planes[p] = ThresholdPlane{16, 16, 0, 0, 16, 0, cells[p].data()};
        }
    }
};

// Destination size = source size x numerator / denominator.
void StretchToBinary(benchmark::State& state, uint16_t bitCount, int numerator, int denominator) {
    vtest::ImageSpec desc;
    vtest::LinkSpec link;
    link.lut = vtest::RandomGrid(17, 3, 1, 3);
    desc.links.push_back(link);
    vtest::TransformPtr transform = vtest::MakeTransform(desc);
    const Source source(bitCount);
    const Screens screens;
    const int32_t width = kSrcWidth * numerator / denominator;
    const int32_t height = kSrcHeight * numerator / denominator;
    const int32_t stride = (width + 7) / 8;
    std::vector<uint8_t> planes[4];
    PlaneSurface surface{width, height, stride, 0, 0, {}};
    for (int p = 0; p < 4; ++p) {
        planes[p].assign(static_cast<size_t>(stride) * static_cast<size_t>(height), 0);
        surface.planes[p] = planes[p].data();
    }
    const RECTL src{0, 0, kSrcWidth, kSrcHeight}, dst{0, 0, width, height};
    for (auto _ : state) {
        const uint32_t result =
            TranslateStretchRGBBitmapToBinary(transform.get(), source.bits.data(), source.header(),
                                              &src, &dst, &surface, &dst, &screens.set, 0);
        if (result == 0) {
            state.SkipWithError("the conversion failed");
            break;
        }
        benchmark::DoNotOptimize(planes[0].data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t{width} * height);
    state.counters["source_Mpx"] = kSrcWidth * kSrcHeight / 1e6;
}

BENCHMARK_CAPTURE(StretchToBinary, Rgb24Same, 24, 1, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(StretchToBinary, Rgb24Up2, 24, 2, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(StretchToBinary, Rgb24Down2, 24, 1, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(StretchToBinary, Palette8Same, 8, 1, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(StretchToBinary, Palette8Up2, 8, 2, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(StretchToBinary, Palette8Down2, 8, 1, 2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
