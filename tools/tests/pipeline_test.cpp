// Built images through the library's own row pipeline and link engines.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "chain_reference.h"
#include "image_format.h"
#include "pipeline_support.h"
#include "tools_test_support.h"
#include "transform_builder.h"

namespace veldrina::tools {
namespace {

std::vector<GridTable> Grids(const std::vector<uint8_t>& image) {
    ImageView view;
    EXPECT_TRUE(ReadImageView(image, &view));
    std::vector<GridTable> grids;
    std::string error;
    EXPECT_TRUE(GridsOfImage(image, view, &grids, &error)) << error;
    return grids;
}

// Random colours with runs, returns and the colours the caches start with among them.
std::vector<Pixel> MixedRow(size_t count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<Pixel> colors;
    const std::vector<Pixel> cached = CacheColors();
    while (colors.size() < count) {
        const uint32_t pick = rng() % 8;
        if (pick == 0) {
            colors.push_back(cached[rng() % cached.size()]);
        } else if (pick == 1 && !colors.empty()) {
            colors.push_back(colors[rng() % colors.size()]);
        } else if (pick == 2 && !colors.empty()) {
            colors.push_back(colors.back());
        } else {
            colors.push_back(
                {uint16_t(rng() & 0xFF), uint16_t(rng() & 0xFF), uint16_t(rng() & 0xFF), 0});
        }
    }
    return colors;
}

// Both engines give every image's own link outputs: what the host interpolation computes from
// its grids. Engine B runs many short rows on one transform, so its caches carry over from call
// to call; a second pass over the same colours must give the same again.
TEST(RowPipeline, BothEnginesGiveTheLinksOwnOutputs) {
    struct Case {
        const char* what;
        BuildOptions options;
        uint32_t space;  // the chain's last space
    };
    std::vector<Case> cases;
    for (int g : {17, 33}) {
        for (Engine engine : {Engine::kA, Engine::kB}) {
            BuildOptions model;
            model.gridPoints = g;
            model.engine = engine;
            model.fitToLibrary = false;  // the engines' arithmetic, whatever the entries hold
            cases.push_back({"built-in model", model, kSpaceCmyk});
            BuildOptions rgb = model;
            rgb.printerProfile = vtools::MakeRgbPrinterProfile();
            cases.push_back({"RGB printer, lone link", rgb, kSpaceRgb});
        }
    }
    const std::vector<Pixel> colors = MixedRow(3000, 5);
    for (const Case& c : cases) {
        const std::string what = std::string(c.what) + ", " + std::to_string(c.options.gridPoints) +
                                 " points, engine " + (c.options.engine == Engine::kB ? "B" : "A");
        std::vector<uint8_t> image;
        std::string error;
        ASSERT_TRUE(BuildTransformImage(c.options, &image, &error)) << error;
        const std::vector<GridTable> grids = Grids(image);
        std::vector<Pixel> want;
        for (const Pixel& p : colors)
            want.push_back(EvaluateChain(grids, p));
        std::vector<Pixel> twice = colors;
        twice.insert(twice.end(), colors.begin(), colors.end());
        std::vector<Pixel> got;
        ASSERT_TRUE(vtools::TranslateWithRowPipeline(image, twice, c.space, &got, 37)) << what;
        for (size_t i = 0; i < twice.size(); ++i) {
            ASSERT_EQ(got[i], want[i % colors.size()]) << what << ", colour " << i;
        }
    }
}

// The built-in printer through to four inks: paper stays bare, black is the rich black (black
// ink at its fullest over colour inks, the ink limit full), a mid gray is mostly black ink, and the
// total ink stays within 300 %, which the library's own limit then leaves as it is.
TEST(RowPipeline, DefaultPrinterSeparatesIntoFourInks) {
    for (Engine engine : {Engine::kA, Engine::kB}) {
        const std::vector<uint8_t> image = BuildDefaultTransformImage(engine, 17);
        std::vector<Pixel> out;
        ASSERT_TRUE(vtools::TranslateWithRowPipeline(
            image, {{255, 255, 255, 0}, {0, 0, 0, 0}, {128, 128, 128, 0}}, kSpaceCmyk, &out));
        EXPECT_EQ(out[0], (Pixel{0, 0, 0, 0}));
        EXPECT_EQ(out[1][3], 255);
        EXPECT_EQ(out[1][0] + out[1][1] + out[1][2] + out[1][3], 765);
        EXPECT_GT(out[2][3], 3 * std::max({out[2][0], out[2][1], out[2][2]}));
        EXPECT_GT(out[2][3], 150);

        const std::vector<Pixel> colors = MixedRow(4000, 11);
        ASSERT_TRUE(vtools::TranslateWithRowPipeline(image, colors, kSpaceCmyk, &out));
        int most = 0;
        for (const Pixel& p : out) {
            most = std::max(most, p[0] + p[1] + p[2] + p[3]);
        }
        std::printf("built-in printer, engine %s: most ink over %zu colours %d (%.1f %%)\n",
                    engine == Engine::kB ? "B" : "A", colors.size(), most, most * 100.0 / 255);
        // The model's limit, up to the rounding of four 8-bit values.
        EXPECT_LE(most, 765 + 2) << "engine " << (engine == Engine::kB ? "B" : "A");
        EXPECT_GT(most, 600);
    }
}

}  // namespace
}  // namespace veldrina::tools
