// Throughput of the scaling conversion: an RGB bitmap doubled in both directions, converted,
// resampled, screened and packed into four planes. Reported in output megapixels per second.
//
//   scaling_bench --benchmark_filter=Scaling
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "image_builder.h"
#include "veldrina/veldrina.h"

namespace {

constexpr int32_t kSrcWidth = 1200;
constexpr int32_t kSrcHeight = 64;
constexpr uint32_t kDstWidth = 2 * kSrcWidth;
constexpr uint32_t kDstHeight = 2 * kSrcHeight;

// engine: 0 = engine A, 1 = engine B, -1 = the chain switched off (resampling and screening
// alone).
vtest::TransformPtr MakeBenchTransform(int engine) {
    vtest::ImageSpec desc;
    desc.chainEnabled = engine < 0 ? 0 : 1;
    desc.engineFlag = engine > 0 ? 1 : 0;
    desc.blackMode = 1;
    vtest::LinkSpec link;
    link.gridPoints = 17;
    link.lut = vtest::RandomGrid(17, 3, 1, 7);
    link.cache.assign(40, 1);  // engine B's lone-link result cache
    desc.links.push_back(link);
    return vtest::MakeTransform(desc);
}

void BM_ScalingDoubleSize(benchmark::State& state) {
    vtest::TransformPtr transform = MakeBenchTransform(static_cast<int>(state.range(0)));
    if (!transform) {
        state.SkipWithError("transform image refused");
        return;
    }
    std::mt19937 rng(11);
    std::vector<uint8_t> bits(static_cast<size_t>(kSrcWidth) * kSrcHeight * 4);
    for (uint8_t& b : bits) {
        b = static_cast<uint8_t>(rng());
    }
    // 8 x 8 matrices of thresholds spread over 0..255.
    std::vector<uint8_t> cells(64);
    for (size_t i = 0; i < cells.size(); ++i) {
        cells[i] = static_cast<uint8_t>((i * 37 + 11) % 256);
    }
    ThresholdMatrixSet set{};
    set.polarity = 1;
    for (ThresholdPlane& plane : set.planes) {
        plane = {8, 8, 0, 0, 8, 0, cells.data()};
    }
    std::vector<uint8_t> out(4 * static_cast<size_t>((kDstWidth + 7) / 8) * kDstHeight);

    auto convert = [&] {
        return TranslateRGBBitmapToBinaryWithScaling(transform.get(), bits.data(), 2, kSrcWidth,
                                                     kSrcHeight, kSrcWidth * 4, out.data(), 4, &set,
                                                     0, kDstWidth, kDstHeight);
    };
    if (convert() != 1) {  // a refused chain would time the unconverted path
        state.SkipWithError("the conversion failed");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(convert());
        benchmark::ClobberMemory();
    }
    const auto pixels = static_cast<int64_t>(kDstWidth) * kDstHeight;
    state.SetItemsProcessed(state.iterations() * pixels);
    state.counters["Mpixels"] = benchmark::Counter(static_cast<double>(pixels) / 1e6,
                                                   benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ScalingDoubleSize)->ArgName("engine")->Arg(-1)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
