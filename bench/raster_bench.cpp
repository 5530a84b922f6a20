// Throughput of TranslateRGBBitmapToBinary on a photo-like RGB bitmap: rows of 4800 pixels (the
// widest that run in the transform's scratch row) and 6000 pixels (a temporary row buffer),
// four-plane and packed output, engine A and engine B. Reported as megapixels per second (the
// Mpixel counter, a rate).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/color_space.h"
#include "image_builder.h"
#include "veldrina/veldrina.h"

namespace {

constexpr int32_t kRows = 32;

// Smooth gradients with a little noise, as a scanned photograph has.
std::vector<uint8_t> PhotoLike(int32_t width, int32_t rows) {
    std::vector<uint8_t> bits(static_cast<size_t>(width) * static_cast<size_t>(rows) * 3);
    std::mt19937 rng(1);
    for (int32_t y = 0; y < rows; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const double u = static_cast<double>(x) / width;
            const double v = static_cast<double>(y) / rows;
            const double base[3] = {0.5 + 0.45 * std::sin(6.0 * u + v),
                                    0.5 + 0.45 * std::cos(4.0 * u - 2.0 * v),
                                    0.5 + 0.45 * std::sin(3.0 * v + 9.0 * u * u)};
            uint8_t* p = &bits[(static_cast<size_t>(y) * static_cast<size_t>(width) +
                                static_cast<size_t>(x)) *
                               3];
            for (int c = 0; c < 3; ++c) {
                const int value =
                    static_cast<int>(base[c] * 255.0) + static_cast<int>(rng() % 7) - 3;
                p[c] = static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
            }
        }
    }
    return bits;
}

// One RGB-to-CMYK link, 17 points, 8-bit entries: CMY = 255 - RGB, K = the smallest of them.
vtest::TransformPtr MakeTransform(uint32_t engineFlag) {
    vtest::ImageSpec desc;
    desc.engineFlag = engineFlag;
    vtest::LinkSpec link;
    link.lut = vtest::MakeGrid(17, 3, 1, [](const int* node, int channel) {
        auto ink = [&](int a) { return 255 - (node[a] * 255) / 16; };
        if (channel < 3) {
            return static_cast<uint16_t>(ink(channel));
        }
        return static_cast<uint16_t>(std::min(ink(0), std::min(ink(1), ink(2))));
    });
    if (engineFlag != 0) {
        link.cache.assign(40, 0xEE);  // keys that no pixel read with byte 3 = 0 can match
    }
    desc.links.push_back(link);
    return vtest::MakeTransform(desc);
}

// A 16 x 16 threshold matrix of every level, shared by the four planes with different origins.
struct Matrices {
    std::vector<uint8_t> cells;
    ThresholdMatrixSet set{};
    Matrices() : cells(256) {
        std::mt19937 rng(2);
        for (int i = 0; i < 256; ++i) {
            cells[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
        }
        std::shuffle(cells.begin(), cells.end(), rng);
        set.polarity = 1;
        for (uint32_t p = 0; p < 4; ++p) {
            set.planes[p] = {16, 16, 4 * p, 3 * p, 16, 0, cells.data()};
        }
    }
};

void BM_BitmapToBinary(benchmark::State& state) {
    const auto width = static_cast<int32_t>(state.range(0));
    const auto kind = static_cast<int32_t>(state.range(1));
    const auto engine = static_cast<uint32_t>(state.range(2));
    vtest::TransformPtr transform = MakeTransform(engine);
    std::vector<uint8_t> bits = PhotoLike(width, kRows);
    const Matrices matrices;
    const size_t rowBytes =
        kind == 4 ? (static_cast<size_t>(width) + 7) / 8 * 4 : (static_cast<size_t>(width) + 1) / 2;
    std::vector<uint8_t> out(rowBytes * kRows);
    for (auto _ : state) {
        const uint32_t result =
            TranslateRGBBitmapToBinary(transform.get(), bits.data(), 1, width, kRows, width * 3,
                                       out.data(), kind, &matrices.set, 0);
        benchmark::DoNotOptimize(result);
        benchmark::ClobberMemory();
        if (result == 0) {
            state.SkipWithError("conversion failed");
            break;
        }
    }
    const double pixels = static_cast<double>(width) * kRows;
    state.counters["Mpixel"] =
        benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.SetLabel(std::string(kind == 4 ? "planar" : "packed") +
                   (engine ? ", engine B" : ", engine A"));
}

BENCHMARK(BM_BitmapToBinary)
    ->ArgNames({"width", "kind", "engine"})
    ->ArgsProduct({{4800, 6000}, {4, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
