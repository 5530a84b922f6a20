// Throughput of the link chain: rows of 4800 working pixels through a lone 17-point and a lone
// 33-point RGB-to-CMYK link and through chains of two and three links, with engine A and engine B;
// and of the whole row pipeline (TranslateRow) on a transform with a lone 33-point link, without
// and with black generation and under-colour removal. Items are pixels, so items_per_second is
// pixels per second. Each iteration copies the source row into the working row first (the stages
// convert in place); the copy is part of the time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/color_space.h"
#include "image_builder.h"
#include "link/chain_driver.h"
#include "link/custom_link.h"
#include "transform/translate_row.h"

namespace {

using veldrina::CustomLink;
using veldrina::IntermediatePixel;

constexpr int32_t kRowPixels = 4800;

uint32_t Next(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// A link over its own random grid and cache block (cache keys of all bytes 1, which the rows
// below never contain).
struct BenchLink {
    std::vector<uint8_t> lut;
    std::vector<uint8_t> cache;
    CustomLink link{};

    BenchLink(int gridPoints, int inputs, int outputs, int entryBytes, uint32_t cacheBytes,
              uint32_t seed) {
        int64_t nodes = 1;
        for (int a = 0; a < inputs; ++a) {
            nodes *= gridPoints;
        }
        lut.resize(static_cast<size_t>(nodes * 4 * entryBytes));
        for (uint8_t& b : lut) {
            b = static_cast<uint8_t>(Next(seed));
        }
        cache.assign(cacheBytes, 1);
        link.lutSize = static_cast<uint32_t>(lut.size());
        link.lut = lut.data();
        link.entryPrecision = entryBytes == 1 ? 1 : 2;
        link.inputChannels = inputs;
        link.outputChannels = outputs;
        link.gridPoints = gridPoints;
        for (int k = 1; k <= 15; ++k) {
            int32_t offset = 0;
            for (int a = 0; a < inputs; ++a) {
                if ((k >> a) & 1) {
                    int32_t stride = 4;
                    for (int b = a + 1; b < inputs; ++b) {
                        stride *= gridPoints;
                    }
                    offset += stride;
                }
            }
            link.vertexOffsets[k - 1] = offset;
        }
        link.cacheBlock = cache.data();
        link.cacheBlockSize = cacheBytes;
    }
};

struct Chain {
    std::vector<BenchLink> owned;
    std::vector<CustomLink> links;
    std::vector<IntermediatePixel> scratch = std::vector<IntermediatePixel>(kRowPixels);

    void Finish() {
        for (BenchLink& l : owned) {
            l.link.rowScratch = scratch.data();
            links.push_back(l.link);
        }
    }
};

Chain LoneLink(int gridPoints) {
    Chain chain;
    chain.owned.emplace_back(gridPoints, 3, 4, 1, 40, 7);
    chain.Finish();
    return chain;
}

Chain TwoLinks() {
    Chain chain;
    chain.owned.emplace_back(33, 3, 3, 2, 60, 11);
    chain.owned.emplace_back(17, 3, 4, 1, 60, 13);
    chain.Finish();
    return chain;
}

// The two links with a middle link of 16-bit entries between them.
Chain ThreeLinks() {
    Chain chain;
    chain.owned.emplace_back(33, 3, 3, 2, 60, 11);
    chain.owned.emplace_back(17, 3, 3, 2, 80, 12);
    chain.owned.emplace_back(17, 3, 4, 1, 60, 13);
    chain.Finish();
    return chain;
}

// Smoothly varying colours, as in a photograph: gradients with a little noise, so neighbours
// are rarely exactly equal.
std::vector<uint8_t> PhotoRow() {
    std::vector<uint8_t> row(4 * kRowPixels);
    uint32_t seed = 5;
    for (int32_t i = 0; i < kRowPixels; ++i) {
        const int32_t noise = static_cast<int32_t>(Next(seed) % 5) - 2;
        const int32_t r = i * 255 / (kRowPixels - 1);
        const int32_t g = (i / 4) % 510 < 255 ? (i / 4) % 255 : 255 - (i / 4) % 255;
        const int32_t b = 128 + (i % 1200 < 600 ? i % 600 : 600 - i % 600) / 6 - 50;
        row[4 * i] = static_cast<uint8_t>(std::clamp(r + noise, 0, 255));
        row[4 * i + 1] = static_cast<uint8_t>(std::clamp(g - noise, 0, 255));
        row[4 * i + 2] = static_cast<uint8_t>(std::clamp(b + noise / 2, 0, 255));
        row[4 * i + 3] = 0;
    }
    return row;
}

// Flat areas: long runs of a handful of colours, as in business graphics.
std::vector<uint8_t> FlatRow() {
    static const uint8_t kColours[6][3] = {{255, 255, 255}, {0, 0, 0},     {230, 30, 40},
                                           {20, 90, 200},   {250, 200, 0}, {128, 128, 128}};
    std::vector<uint8_t> row(4 * kRowPixels);
    uint32_t seed = 9;
    int32_t i = 0;
    while (i < kRowPixels) {
        const uint8_t* colour = kColours[Next(seed) % 6];
        const int32_t run = 200 + static_cast<int32_t>(Next(seed) % 400);
        for (int32_t j = 0; j < run && i < kRowPixels; ++j, ++i) {
            std::memcpy(&row[4 * i], colour, 3);
            row[4 * i + 3] = 0;
        }
    }
    return row;
}

template <class MakeChain, class MakeRow>
void RunRows(benchmark::State& state, veldrina::ChainDriver driver, MakeChain makeChain,
             MakeRow makeRow) {
    Chain chain = makeChain();
    const std::vector<uint8_t> source = makeRow();
    std::vector<uint8_t> row(source.size());
    for (auto _ : state) {
        std::memcpy(row.data(), source.data(), source.size());
        const int32_t result = driver(chain.links.data(), static_cast<int32_t>(chain.links.size()),
                                      row.data(), kRowPixels);
        if (result != kRowPixels) {
            state.SkipWithError("the chain refused the row");
            break;
        }
        benchmark::DoNotOptimize(row.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRowPixels);
    // Share of pixels equal to their predecessor, the ones engine A's shortcut answers.
    int32_t repeats = 0;
    for (int32_t i = 1; i < kRowPixels; ++i) {
        repeats += std::memcmp(&source[4 * i], &source[4 * (i - 1)], 4) == 0 ? 1 : 0;
    }
    state.counters["repeat_share"] = static_cast<double>(repeats) / kRowPixels;
}

void Lone17(benchmark::State& s, veldrina::ChainDriver d, std::vector<uint8_t> (*row)()) {
    RunRows(
        s, d, [] { return LoneLink(17); }, row);
}
void Lone33(benchmark::State& s, veldrina::ChainDriver d, std::vector<uint8_t> (*row)()) {
    RunRows(
        s, d, [] { return LoneLink(33); }, row);
}
void Chain2(benchmark::State& s, veldrina::ChainDriver d, std::vector<uint8_t> (*row)()) {
    RunRows(s, d, TwoLinks, row);
}
void Chain3(benchmark::State& s, veldrina::ChainDriver d, std::vector<uint8_t> (*row)()) {
    RunRows(s, d, ThreeLinks, row);
}

#define VELDRINA_LINK_BENCH(shape)                                                      \
    BENCHMARK_CAPTURE(shape, PhotoEngineA, veldrina::TranslateLinkChain, PhotoRow);     \
    BENCHMARK_CAPTURE(shape, PhotoEngineB, veldrina::TranslateLinkChainDlut, PhotoRow); \
    BENCHMARK_CAPTURE(shape, FlatEngineA, veldrina::TranslateLinkChain, FlatRow);       \
    BENCHMARK_CAPTURE(shape, FlatEngineB, veldrina::TranslateLinkChainDlut, FlatRow)

VELDRINA_LINK_BENCH(Lone17);
VELDRINA_LINK_BENCH(Lone33);
VELDRINA_LINK_BENCH(Chain2);
VELDRINA_LINK_BENCH(Chain3);

// TranslateRow from RGB to CMYK through a transform with one 33-point link of 8-bit entries;
// blackFlags 3 turns on black generation and under-colour removal.
void Row33(benchmark::State& state, uint32_t engine, uint32_t blackFlags,
           std::vector<uint8_t> (*makeRow)()) {
    vtest::ImageSpec desc;
    desc.engineFlag = engine;
    desc.blackMode = blackFlags != 0 ? 1 : 0;
    desc.blackFlags = blackFlags;
    for (size_t i = 0; i < 256; ++i) {
        desc.blackTable[i] = static_cast<uint16_t>((i << 8) | (i / 2));
    }
    vtest::LinkSpec link;
    link.gridPoints = 33;
    link.lut = vtest::RandomGrid(33, 3, 1, 3);
    link.cache.assign(40, 0xEE);  // keys no row of byte 3 = 0 meets
    desc.links.push_back(link);
    vtest::TransformPtr transform = vtest::MakeTransform(desc);
    const std::vector<uint8_t> source = makeRow();
    std::vector<uint8_t> row(source.size());
    veldrina::SelectChainDriver(transform.get());
    for (auto _ : state) {
        std::memcpy(row.data(), source.data(), source.size());
        const int32_t result = veldrina::TranslateRow(
            transform.get(), veldrina::kSpaceRgb, row.data(), kRowPixels, veldrina::kSpaceCmyk, 0);
        if (result != 1) {
            state.SkipWithError("the pipeline refused the row");
            break;
        }
        benchmark::DoNotOptimize(row.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRowPixels);
}

BENCHMARK_CAPTURE(Row33, PhotoEngineA, 0, 0, PhotoRow);
BENCHMARK_CAPTURE(Row33, PhotoEngineB, 1, 0, PhotoRow);
BENCHMARK_CAPTURE(Row33, PhotoBlackEngineA, 0, 3, PhotoRow);
BENCHMARK_CAPTURE(Row33, FlatEngineA, 0, 0, FlatRow);
BENCHMARK_CAPTURE(Row33, FlatBlackEngineA, 0, 3, FlatRow);

}  // namespace

BENCHMARK_MAIN();
