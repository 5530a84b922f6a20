// How closely built transforms follow Little CMS: sRGB to Debian's default CMYK printer profile
// at 33 points, on every grid node and on thousands of random colours, for both engines.
//
// Built twice: against libveldrina's TranslateColors as a driver calls it (skipped while the
// library lacks it), and against the library's row pipeline linked from its internals. Either
// way the library's outputs must equal the tools' host interpolation bit for bit.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "chain_reference.h"
#include "image_format.h"
#include "tools_test_support.h"
#include "transform_builder.h"

#if VELDRINA_TOOLS_ROW_PIPELINE
#include "pipeline_support.h"
#define ACCURACY_SUITE AccuracyThroughRowPipeline
#else
#define ACCURACY_SUITE AccuracyThroughTranslateColors
#endif

namespace veldrina::tools {
namespace {

#if VELDRINA_TOOLS_ROW_PIPELINE
constexpr const char* kEvaluator = "the library's row pipeline";
bool LibraryAvailable() {
    return true;
}
#else
constexpr const char* kEvaluator = "TranslateColors";
bool LibraryAvailable() {
    return vtools::LibraryTranslateColors() != nullptr;
}
#endif

using vtools::LcmsReference;

// Per channel value, in 8-bit ink units.
struct Differences {
    int max = 0;
    double sum = 0;
    size_t count = 0;
    size_t beyond2 = 0;  // values more than 2 units off
    double Mean() const { return count ? sum / double(count) : 0; }
    double ShareBeyond2() const { return count ? double(beyond2) / double(count) : 0; }
    void Add(const Pixel& a, const Pixel& b, int channels) {
        for (int c = 0; c < channels; ++c) {
            const int d = std::abs(int(a[size_t(c)]) - int(b[size_t(c)]));
            max = std::max(max, d);
            sum += d;
            ++count;
            beyond2 += d > 2 ? 1 : 0;
        }
    }
};

std::vector<Pixel> NodeColors(int g) {
    std::vector<Pixel> colors;
    for (int r = 0; r < g; ++r)
        for (int gr = 0; gr < g; ++gr)
            for (int b = 0; b < g; ++b)
                colors.push_back({uint16_t(NodeValue(g, r, 8)), uint16_t(NodeValue(g, gr, 8)),
                                  uint16_t(NodeValue(g, b, 8)), 0});
    return colors;
}

std::vector<Pixel> RandomColors(size_t count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<Pixel> colors(count);
    for (Pixel& p : colors)
        p = {uint16_t(rng() & 0xFF), uint16_t(rng() & 0xFF), uint16_t(rng() & 0xFF), 0};
    return colors;
}

// Against the exact conversion (Little CMS unoptimised, 16 bits rounded to 8) and against Little
// CMS's own 8-bit transform, which interpolates a device link of its own; how far that one lies
// from the exact conversion shows what any grid loses where the conversion has kinks (inks
// clipping at full coverage, the onset of black).
struct Measured {
    Differences nodes;
    Differences random;
    Differences randomOptimised;
    Differences lcmsOwnGrid;
};

// Outputs of the image for the colours, by the library, checked bit for bit against the tools'
// host interpolation of the same grids.
std::vector<Pixel> Evaluate(const std::vector<uint8_t>& image, const std::vector<Pixel>& colors) {
    ImageView view;
    std::vector<GridTable> grids;
    std::string error;
    EXPECT_TRUE(ReadImageView(image, &view));
    EXPECT_TRUE(GridsOfImage(image, view, &grids, &error)) << error;
    std::vector<Pixel> reference;
    for (const Pixel& c : colors)
        reference.push_back(EvaluateChain(grids, c));
    std::vector<Pixel> library;
#if VELDRINA_TOOLS_ROW_PIPELINE
    EXPECT_TRUE(vtools::TranslateWithRowPipeline(image, colors, kSpaceCmyk, &library));
#else
    EXPECT_TRUE(vtools::TranslateWithLibrary(image, colors, COLOR_CMYK, &library));
#endif
    EXPECT_EQ(library, reference) << "the library and the host interpolation disagree";
    return library;
}

Measured Measure(const std::vector<uint8_t>& image, int g, const std::vector<uint8_t>& profile) {
    const LcmsReference exact(profile, 0, false);
    const LcmsReference optimised(profile, 0, true);
    EXPECT_TRUE(exact.ok() && optimised.ok());
    const auto to16 = [](const Pixel& p) {
        return Pixel{uint16_t(p[0] * 257), uint16_t(p[1] * 257), uint16_t(p[2] * 257), 0};
    };
    Measured m;
    const std::vector<Pixel> nodes = NodeColors(g);
    const std::vector<Pixel> nodeOut = Evaluate(image, nodes);
    for (size_t i = 0; i < nodes.size(); ++i)
        m.nodes.Add(nodeOut[i], exact.Convert(to16(nodes[i])), 4);
    const std::vector<Pixel> random = RandomColors(5000, 1234);
    const std::vector<Pixel> randomOut = Evaluate(image, random);
    for (size_t i = 0; i < random.size(); ++i) {
        m.random.Add(randomOut[i], exact.Convert(to16(random[i])), 4);
        m.randomOptimised.Add(randomOut[i], optimised.Convert(to16(random[i])), 4);
        m.lcmsOwnGrid.Add(optimised.Convert(to16(random[i])), exact.Convert(to16(random[i])), 4);
    }
    return m;
}

void Report(const char* what, const Measured& m) {
    const auto line = [](const char* name, const Differences& d) {
        std::printf("  %-44s max %d mean %.4f, %zu of %zu values beyond 2\n", name, d.max, d.Mean(),
                    d.beyond2, d.count);
    };
    std::printf("%s, evaluated by %s (8-bit ink units):\n", what, kEvaluator);
    line("grid nodes against the exact conversion", m.nodes);
    line("random colours against the exact conversion", m.random);
    line("random colours against Little CMS 8-bit", m.randomOptimised);
    line("(Little CMS 8-bit against the exact one)", m.lcmsOwnGrid);
}

// Between the nodes: within 2 units of Little CMS's own 8-bit transform for all but a few
// values, and no further from the exact conversion than Little CMS's own grid gets.
void ExpectCloseBetweenNodes(const Measured& m) {
    EXPECT_LE(m.randomOptimised.ShareBeyond2(), 0.001);
    EXPECT_LE(m.randomOptimised.Mean(), 0.5);
    EXPECT_LE(m.random.max, m.lcmsOwnGrid.max + 1);
    EXPECT_LE(m.random.beyond2, 2 * m.lcmsOwnGrid.beyond2 + 5);
}

BuildOptions Options(Engine engine, LinkLayout layout) {
    BuildOptions o;
    o.printerProfile = vtools::ReadProfile("default_cmyk.icc");
    o.gridPoints = 33;
    o.engine = engine;
    o.layout = layout;
    o.black.inkLimit = 400;  // Little CMS applies no limit of ours
    o.black.solidBlack = SolidBlack::kNone;
    return o;
}

TEST(ACCURACY_SUITE, LoneLinkFollowsLittleCmsOnBothEngines) {
    if (!LibraryAvailable()) {
        GTEST_SKIP() << "libveldrina has no TranslateColors yet";
    }
    std::vector<std::vector<Pixel>> outputs;
    for (Engine engine : {Engine::kA, Engine::kB}) {
        const BuildOptions o = Options(engine, LinkLayout::kSingle);
        std::vector<uint8_t> image;
        std::string error;
        ASSERT_TRUE(BuildTransformImage(o, &image, &error)) << error;
        const Measured m = Measure(image, 33, o.printerProfile);
        Report(engine == Engine::kA ? "lone link, engine A" : "lone link, engine B", m);
        // Fitted for the colours between the nodes, the grid gives up exactness at them, but
        // there it stays as close as Little CMS's own grid gets between its nodes.
        EXPECT_LE(m.nodes.max, m.lcmsOwnGrid.max);
        EXPECT_LE(m.nodes.ShareBeyond2(), 0.005);
        ExpectCloseBetweenNodes(m);
        EXPECT_EQ(m.nodes.count, size_t(33 * 33 * 33 * 4));
        outputs.push_back(Evaluate(image, RandomColors(3000, 99)));
    }
    EXPECT_EQ(outputs[0], outputs[1]) << "engine B rows differ from engine A's";
}

TEST(ACCURACY_SUITE, ChainThroughTheWorkingSpaceStaysClose) {
    if (!LibraryAvailable()) {
        GTEST_SKIP() << "libveldrina has no TranslateColors yet";
    }
    const BuildOptions o = Options(Engine::kB, LinkLayout::kChain);
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(BuildTransformImage(o, &image, &error)) << error;
    const Measured m = Measure(image, 33, o.printerProfile);
    Report("chain sRGB -> sRGB -> CMYK, engine B", m);
    // The working space's encoding puts the 8-bit nodes on the last link's nodes, and the chain
    // follows the profile as closely as a lone link does.
    EXPECT_LE(m.nodes.max, m.lcmsOwnGrid.max);
    EXPECT_LE(m.nodes.ShareBeyond2(), 0.005);
    ExpectCloseBetweenNodes(m);
}

}  // namespace
}  // namespace veldrina::tools
