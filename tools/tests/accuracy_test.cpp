// How closely built transforms follow Little CMS: sRGB to Debian's default CMYK printer profile
// at 33 points, on every grid node and on thousands of random colours, for both engines.
//
// The transform is evaluated by the library's TranslateColors when libveldrina provides it, and
// always by the tools' own exact reimplementation of the library's interpolation; where both
// run they must agree bit for bit.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "chain_reference.h"
#include "image_format.h"
#include "tools_test_support.h"
#include "transform_builder.h"

namespace veldrina::tools {
namespace {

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

// Outputs of the image for the colours: by the library when it can, else by the reference.
std::vector<Pixel> Evaluate(const std::vector<uint8_t>& image, const std::vector<Pixel>& colors,
                            bool* byLibrary) {
    ImageView view;
    std::vector<GridTable> grids;
    std::string error;
    EXPECT_TRUE(ReadImageView(image, &view));
    EXPECT_TRUE(GridsOfImage(image, view, &grids, &error)) << error;
    std::vector<Pixel> reference;
    for (const Pixel& c : colors)
        reference.push_back(EvaluateChain(grids, c));
    std::vector<Pixel> library;
    *byLibrary = vtools::LibraryTranslateColors() != nullptr;
    if (*byLibrary) {
        EXPECT_TRUE(vtools::TranslateWithLibrary(image, colors, COLOR_CMYK, &library));
        EXPECT_EQ(library, reference) << "the library and the host interpolation disagree";
        return library;
    }
    return reference;
}

Measured Measure(const std::vector<uint8_t>& image, int g, const std::vector<uint8_t>& profile,
                 bool* byLibrary) {
    const LcmsReference exact(profile, 0, false);
    const LcmsReference optimised(profile, 0, true);
    EXPECT_TRUE(exact.ok() && optimised.ok());
    const auto to16 = [](const Pixel& p) {
        return Pixel{uint16_t(p[0] * 257), uint16_t(p[1] * 257), uint16_t(p[2] * 257), 0};
    };
    Measured m;
    const std::vector<Pixel> nodes = NodeColors(g);
    const std::vector<Pixel> nodeOut = Evaluate(image, nodes, byLibrary);
    for (size_t i = 0; i < nodes.size(); ++i)
        m.nodes.Add(nodeOut[i], exact.Convert(to16(nodes[i])), 4);
    const std::vector<Pixel> random = RandomColors(5000, 1234);
    const std::vector<Pixel> randomOut = Evaluate(image, random, byLibrary);
    for (size_t i = 0; i < random.size(); ++i) {
        m.random.Add(randomOut[i], exact.Convert(to16(random[i])), 4);
        m.randomOptimised.Add(randomOut[i], optimised.Convert(to16(random[i])), 4);
        m.lcmsOwnGrid.Add(optimised.Convert(to16(random[i])), exact.Convert(to16(random[i])), 4);
    }
    return m;
}

void Report(const char* what, const Measured& m, bool byLibrary) {
    const auto line = [](const char* name, const Differences& d) {
        std::printf("  %-44s max %d mean %.4f, %zu of %zu values beyond 2\n", name, d.max, d.Mean(),
                    d.beyond2, d.count);
    };
    std::printf("%s, evaluated by %s (8-bit ink units):\n", what,
                byLibrary ? "TranslateColors" : "the host interpolation");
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

TEST(Accuracy, LoneLinkFollowsLittleCmsOnBothEngines) {
    std::vector<std::vector<Pixel>> outputs;
    for (Engine engine : {Engine::kA, Engine::kB}) {
        const BuildOptions o = Options(engine, LinkLayout::kSingle);
        std::vector<uint8_t> image;
        std::string error;
        ASSERT_TRUE(BuildTransformImage(o, &image, &error)) << error;
        bool byLibrary = false;
        const Measured m = Measure(image, 33, o.printerProfile, &byLibrary);
        Report(engine == Engine::kA ? "lone link, engine A" : "lone link, engine B", m, byLibrary);
        EXPECT_EQ(m.nodes.max, 0);
        ExpectCloseBetweenNodes(m);
        EXPECT_EQ(m.nodes.count, size_t(33 * 33 * 33 * 4));
        outputs.push_back(Evaluate(image, RandomColors(3000, 99), &byLibrary));
    }
    EXPECT_EQ(outputs[0], outputs[1]) << "engine B rows differ from engine A's";
}

TEST(Accuracy, ChainThroughTheWorkingSpaceStaysClose) {
    const BuildOptions o = Options(Engine::kB, LinkLayout::kChain);
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(BuildTransformImage(o, &image, &error)) << error;
    bool byLibrary = false;
    const Measured m = Measure(image, 33, o.printerProfile, &byLibrary);
    Report("chain sRGB -> sRGB -> CMYK, engine B", m, byLibrary);
    // The 8-bit nodes map to 16 i * 257, beside the last link's nodes at 4096 i: near, not on.
    EXPECT_LE(m.nodes.ShareBeyond2(), 0.001);
    ExpectCloseBetweenNodes(m);
}

}  // namespace
}  // namespace veldrina::tools
