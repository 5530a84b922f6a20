// Transform images built from profiles and from the built-in printer model: their layout, where
// the grid nodes were sampled, their caches, their black-generation block, and their files.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "black_tables.h"
#include "chain_reference.h"
#include "image_format.h"
#include "tools_test_support.h"
#include "transform_builder.h"

namespace veldrina::tools {
namespace {

using vtools::LcmsReference;
using vtools::ReadProfile;

BuildOptions CmykOptions(int gridPoints, Engine engine, LinkLayout layout = LinkLayout::kAuto) {
    BuildOptions o;
    o.printerProfile = ReadProfile("default_cmyk.icc");
    o.gridPoints = gridPoints;
    o.engine = engine;
    o.layout = layout;
    o.black.inkLimit = 400;
    o.black.solidBlack = SolidBlack::kNone;
    o.fitToLibrary = false;  // the conversion at the nodes, as sampled
    return o;
}

std::vector<uint8_t> Build(const BuildOptions& o) {
    std::vector<uint8_t> image;
    std::string error;
    EXPECT_TRUE(BuildTransformImage(o, &image, &error)) << error;
    return image;
}

std::vector<GridTable> Grids(const std::vector<uint8_t>& image) {
    ImageView view;
    EXPECT_TRUE(ReadImageView(image, &view));
    std::vector<GridTable> grids;
    std::string error;
    EXPECT_TRUE(GridsOfImage(image, view, &grids, &error)) << error;
    return grids;
}

bool Accepted(const std::vector<uint8_t>& image) {
    ColorTransform* t = CopyColorTransformMToH(image.data());
    FreeColorTransform(t);
    return t != nullptr;
}

size_t Node(int g, int i0, int i1, int i2) {
    return size_t((i0 * g + i1) * g + i2);
}

TEST(BuildTransformImage, LoneCmykLinkHasTheLibrarysLayout) {
    const std::vector<uint8_t> image = Build(CmykOptions(17, Engine::kA));
    ASSERT_FALSE(image.empty());
    const uint32_t lut = 17 * 17 * 17 * 4;
    EXPECT_EQ(image.size(), 2636u + 104 + lut + 76800);
    EXPECT_EQ(ReadU32(image, image_offset::kTotalSize), image.size());
    EXPECT_EQ(ReadU32(image, image_offset::kChainEnabled), 1u);
    EXPECT_EQ(ReadU32(image, image_offset::kBlackMode), 0u);  // the profile's K, no ink limit
    EXPECT_EQ(ReadU32(image, image_offset::kEngineFlag), 0u);
    EXPECT_EQ(ReadU32(image, image_offset::kLinkCount), 1u);
    const uint32_t r = image_offset::kLinkTable;
    EXPECT_EQ(ReadU32(image, r + link_offset::kLutSize), lut);
    EXPECT_EQ(ReadU32(image, r + link_offset::kEntryPrecision), 1u);
    EXPECT_EQ(ReadU32(image, r + link_offset::kInputChannels), 3u);
    EXPECT_EQ(ReadU32(image, r + link_offset::kOutputChannels), 4u);
    EXPECT_EQ(ReadU32(image, r + link_offset::kGridPoints), 17u);
    EXPECT_EQ(ReadU32(image, r + link_offset::kInputSpace), kSpaceRgb);
    EXPECT_EQ(ReadU32(image, r + link_offset::kOutputSpace), kSpaceCmyk);
    const uint32_t offsets[7] = {1156, 68, 1224, 4, 1160, 72, 1228};
    for (uint32_t k = 0; k < 7; ++k) {
        EXPECT_EQ(ReadU32(image, r + link_offset::kVertexOffsets + 4 * k), offsets[k]);
    }
    EXPECT_EQ(ReadU32(image, r + link_offset::kCacheBlockSize), 0u);
    EXPECT_TRUE(Accepted(image));
}

// Every node is sampled at the input value that the library's addressing puts on it: node i at
// 16 i (8 i on 33 points), the last node at 255; for 16-bit input 4096 i (2048 i), last 65535.
// Evenly spaced samples (255 i / 16) would put node 15 at 239 and fail here.
TEST(BuildTransformImage, SamplesEveryNodeAtItsOwnInputValue) {
    const std::vector<uint8_t> profile = ReadProfile("default_cmyk.icc");
    const LcmsReference lcms(profile, 0, false);
    ASSERT_TRUE(lcms.ok());
    struct Case {
        int g, i0, i1, i2;
        uint16_t r, gr, b;  // 8-bit values
    };
    for (const Case& c : {Case{17, 16, 16, 16, 255, 255, 255}, Case{17, 15, 0, 16, 240, 0, 255},
                          Case{17, 1, 2, 3, 16, 32, 48}, Case{33, 31, 32, 1, 248, 255, 8},
                          Case{33, 0, 0, 0, 0, 0, 0}}) {
        const GridTable grid = Grids(Build(CmykOptions(c.g, Engine::kA))).at(0);
        const Pixel want =
            lcms.Convert({uint16_t(c.r * 257), uint16_t(c.gr * 257), uint16_t(c.b * 257), 0});
        for (int ch = 0; ch < 4; ++ch) {
            EXPECT_EQ(grid.Entry(Node(c.g, c.i0, c.i1, c.i2), ch), want[size_t(ch)])
                << c.g << " points, node " << c.i0 << "," << c.i1 << "," << c.i2;
        }
    }
    // The chain's last link takes 16-bit input: its node 15 lies at 61440, node 16 at 65535.
    const std::vector<GridTable> chain =
        Grids(Build(CmykOptions(17, Engine::kA, LinkLayout::kChain)));
    ASSERT_EQ(chain.size(), 2u);
    for (const auto& [index, value] :
         {std::pair{15, uint16_t(61440)}, std::pair{16, uint16_t(65535)},
          std::pair{3, uint16_t(12288)}}) {
        const Pixel want = lcms.Convert({value, 0, value, 0});
        for (int ch = 0; ch < 4; ++ch) {
            EXPECT_EQ(chain[1].Entry(Node(17, index, 0, index), ch), want[size_t(ch)]) << index;
        }
    }
    // With the sRGB source the first link puts each 8-bit node on the last link's node: node i
    // holds 4096 i, the last node 65535.
    EXPECT_EQ(chain[0].Entry(Node(17, 15, 1, 16), 0), 15 * 4096);
    EXPECT_EQ(chain[0].Entry(Node(17, 15, 1, 16), 1), 4096);
    EXPECT_EQ(chain[0].Entry(Node(17, 15, 1, 16), 2), 65535);
}

// The rendering intent and the source profile reach the sampled conversion.
TEST(BuildTransformImage, SamplesTheConversionOfTheGivenSourceAndIntent) {
    const std::vector<uint8_t> printer = ReadProfile("default_cmyk.icc");
    const std::vector<uint8_t> wideRgb = ReadProfile("a98.icc");
    struct Case {
        const char* what;
        std::vector<uint8_t> source;
        RenderingIntent intent;
    };
    const Case cases[] = {
        {"sRGB, absolute colorimetric", {}, RenderingIntent::kAbsoluteColorimetric},
        {"wide-gamut RGB, perceptual", wideRgb, RenderingIntent::kPerceptual}};
    std::vector<GridTable> grids;
    for (const Case& c : cases) {
        BuildOptions o = CmykOptions(17, Engine::kA);
        o.sourceProfile = c.source;
        o.intent = c.intent;
        grids.push_back(Grids(Build(o)).at(0));
        const LcmsReference lcms(printer, uint32_t(c.intent), false, c.source);
        ASSERT_TRUE(lcms.ok()) << c.what;
        for (const std::array<int, 3> node : {std::array{16, 2, 0}, std::array{4, 12, 9}}) {
            const Pixel want = lcms.Convert({uint16_t(NodeValue(17, node[0], 8) * 257),
                                             uint16_t(NodeValue(17, node[1], 8) * 257),
                                             uint16_t(NodeValue(17, node[2], 8) * 257), 0});
            for (int ch = 0; ch < 4; ++ch) {
                EXPECT_EQ(grids.back().Entry(Node(17, node[0], node[1], node[2]), ch),
                          want[size_t(ch)])
                    << c.what;
            }
        }
    }
    const GridTable perceptualSrgb = Grids(Build(CmykOptions(17, Engine::kA))).at(0);
    EXPECT_NE(perceptualSrgb.entries, grids[0].entries) << "the intent changed nothing";
    EXPECT_NE(perceptualSrgb.entries, grids[1].entries) << "the source changed nothing";
}

// Engine B images carry a cache per link whose five entries hold the link's own outputs: white
// and black in entries 0 and 1, then the primaries. White and black lie on the corner nodes, so
// their outputs are those nodes' entries.
TEST(BuildTransformImage, EngineBCachesHoldTheLinksOwnOutputs) {
    for (LinkLayout layout : {LinkLayout::kSingle, LinkLayout::kChain}) {
        const std::vector<uint8_t> image = Build(CmykOptions(17, Engine::kB, layout));
        ImageView view;
        ASSERT_TRUE(ReadImageView(image, &view));
        EXPECT_EQ(view.engineFlag, 1u);
        const std::vector<GridTable> grids = Grids(image);
        const size_t last = Node(17, 16, 16, 16);
        for (size_t k = 0; k < view.links.size(); ++k) {
            const LinkRole role = RoleOf(k, view.links.size());
            ASSERT_EQ(view.links[k].cacheBlockSize, role == LinkRole::kLone ? 40u : 60u);
            const uint8_t* block = image.data() + view.links[k].cacheOffset;
            const CacheEntry white = ReadCacheEntry(block, role, 0);
            const CacheEntry black = ReadCacheEntry(block, role, 1);
            const uint16_t full = k == 0 ? 255 : 65535;
            EXPECT_EQ(white.key, (Pixel{full, full, full, 0})) << k;
            EXPECT_EQ(black.key, (Pixel{0, 0, 0, 0})) << k;
            for (int c = 0; c < 4; ++c) {
                const uint16_t wantWhite =
                    c < grids[k].outputChannels ? grids[k].Entry(last, c) : 0;
                const uint16_t wantBlack = c < grids[k].outputChannels ? grids[k].Entry(0, c) : 0;
                EXPECT_EQ(white.result[size_t(c)], wantWhite) << k;
                EXPECT_EQ(black.result[size_t(c)], wantBlack) << k;
            }
            // Each link's keys are what the previous link gives for the same colour.
            for (int e = 0; e < kCacheEntries; ++e) {
                const ChainTrace trace = TraceChain(grids, CacheColors()[size_t(e)]);
                const CacheEntry entry = ReadCacheEntry(block, role, e);
                EXPECT_EQ(entry.key, trace.inputs[k]) << k << " entry " << e;
                EXPECT_EQ(entry.result, trace.outputs[k]) << k << " entry " << e;
            }
        }
        EXPECT_TRUE(Accepted(image));
    }
}

TEST(BuildDefaultTransformImage, IsAChainIntoFourInksWithinA300PercentLimit) {
    // (The 33-point image is the ramps' in printer_model_test.cpp.)
    for (const auto& [engine, g] : {std::pair{Engine::kA, 17}, std::pair{Engine::kB, 17}}) {
        const std::vector<uint8_t> image = BuildDefaultTransformImage(engine, g);
        ASSERT_FALSE(image.empty());
        EXPECT_TRUE(Accepted(image));
        ImageView v;
        ASSERT_TRUE(ReadImageView(image, &v));
        // The model separates its own black; the library keeps only the limit and the rule.
        EXPECT_EQ(v.blackMode, 1u);
        EXPECT_EQ(v.blackFlags, kFlagSolidBlackA);
        ASSERT_EQ(v.links.size(), 2u);
        EXPECT_EQ(v.links[0].entryPrecision, 2);
        EXPECT_EQ(v.links[1].entryPrecision, 1);
        EXPECT_EQ(v.links[1].outputChannels, 4);
        EXPECT_EQ(v.links[0].inputSpace, kSpaceRgb);
        EXPECT_EQ(v.links[1].outputSpace, kSpaceCmyk);
        for (uint32_t k : {0u, 100u, 255u}) {
            EXPECT_EQ(ReadU16(image, image_offset::kInkLimitTable + 2 * k), 765);
        }
        // Paper white, the rich black, and a mid gray of black ink with a little C, M, Y.
        const std::vector<GridTable> grids = Grids(image);
        EXPECT_EQ(EvaluateChain(grids, {255, 255, 255, 0}), (Pixel{0, 0, 0, 0}));
        const Pixel black = EvaluateChain(grids, {0, 0, 0, 0});
        EXPECT_EQ(black[3], 255);
        EXPECT_LE(black[0] + black[1] + black[2] + black[3], 765);
        const Pixel gray = EvaluateChain(grids, {128, 128, 128, 0});
        EXPECT_GT(gray[3], 150);
        EXPECT_LT(std::max({gray[0], gray[1], gray[2]}), gray[3] / 3);
    }
    EXPECT_TRUE(BuildDefaultTransformImage(Engine::kA, 16).empty());
}

TEST(BuildTransformImage, WritesTheRequestedTablesAndFlags) {
    BuildOptions o = CmykOptions(17, Engine::kA);
    Curve tone = IdentityCurve();
    tone[128] = 140;
    o.toneTableB = tone;
    o.outputCurves[3][200] = 190;
    o.black.inkLimit = 280;
    o.black.solidBlack = SolidBlack::kRuleB;
    const std::vector<uint8_t> image = Build(o);
    EXPECT_EQ(ReadU32(image, image_offset::kToneEnableA), 0u);
    EXPECT_EQ(ReadU32(image, image_offset::kToneEnableB), 1u);
    EXPECT_EQ(image[image_offset::kToneTableB + 128], 140);
    EXPECT_EQ(image[image_offset::kToneTableA + 128], 128);
    EXPECT_EQ(image[image_offset::kCurves + 3 * 256 + 200], 190);
    EXPECT_EQ(ReadU16(image, image_offset::kInkLimitTable + 2 * 17), 714);  // 280 % of 255
    // A CMYK profile keeps its K: black generation runs for the limit, the curves and the rule.
    EXPECT_EQ(ReadU32(image, image_offset::kBlackMode), 1u);
    EXPECT_EQ(ReadU32(image, image_offset::kBlackFlags), kFlagSolidBlackB);

    BlackOptions black;
    black.strength = 50;
    black.saturatedStrength = 40;
    const std::array<uint16_t, 256> table = BlackTableFor(black);
    EXPECT_EQ(table[200], (100 << 8) | 40);
    EXPECT_EQ(table[0], 0);
}

// An RGB printer profile: a lone RGB link whose output the library inverts and separates.
TEST(BuildTransformImage, RgbPrinterProfileLeavesBlackToTheLibrary) {
    BuildOptions o;
    o.printerProfile = vtools::MakeRgbPrinterProfile();
    const std::vector<uint8_t> image = Build(o);
    ImageView v;
    ASSERT_TRUE(ReadImageView(image, &v));
    ASSERT_EQ(v.links.size(), 1u);
    EXPECT_EQ(v.links[0].outputSpace, kSpaceRgb);
    EXPECT_EQ(v.links[0].outputChannels, 3);
    EXPECT_EQ(v.blackMode, 3u);
    EXPECT_EQ(v.blackFlags & kFlagGenerateBlack, kFlagGenerateBlack);
    EXPECT_TRUE(Accepted(image));
}

// A CMY printer profile: a lone link ending in "CMY ", separated by the library without inversion.
TEST(BuildTransformImage, CmyPrinterProfileEndsInCmy) {
    BuildOptions o;
    o.printerProfile = vtools::MakeCmyPrinterProfile();
    const std::vector<uint8_t> image = Build(o);
    ImageView v;
    ASSERT_TRUE(ReadImageView(image, &v));
    ASSERT_EQ(v.links.size(), 1u);
    EXPECT_EQ(v.links[0].outputSpace, kSpaceCmy);
    EXPECT_EQ(v.links[0].outputChannels, 3);
    EXPECT_EQ(v.blackMode, 3u);
    // Ink is the complement of sRGB (up to the profile's own table rounding): next to no ink for
    // white, full ink for black, no cyan in red.
    const std::vector<GridTable> grids = Grids(image);
    const Pixel white = EvaluateChain(grids, {255, 255, 255, 0});
    const Pixel black = EvaluateChain(grids, {0, 0, 0, 0});
    const Pixel red = EvaluateChain(grids, {255, 0, 0, 0});
    EXPECT_LE(std::max({white[0], white[1], white[2]}), 4);
    EXPECT_GE(std::min({black[0], black[1], black[2]}), 240);
    EXPECT_LE(red[0], 8);
    EXPECT_GE(std::min(red[1], red[2]), 240);
    EXPECT_TRUE(Accepted(image));
}

// A device link from RGB to CMYK is taken as the whole conversion: a lone link whose nodes are
// the link's own outputs.
TEST(BuildTransformImage, TakesAnRgbToCmykDeviceLink) {
    BuildOptions o = CmykOptions(17, Engine::kA);
    const std::vector<uint8_t> printer = o.printerProfile;
    o.printerProfile = vtools::MakeDeviceLink(printer);
    const GridTable link = Grids(Build(o)).at(0);
    EXPECT_EQ(link.outputChannels, 4);
    const GridTable direct = Grids(Build(CmykOptions(17, Engine::kA))).at(0);
    int most = 0;
    for (size_t i = 0; i < link.entries.size(); ++i)
        most = std::max(most, std::abs(int(link.entries[i]) - int(direct.entries[i])));
    EXPECT_LE(most, 3) << "the link's grid strays from the profile's";
}

TEST(BuildTransformImage, RefusesWhatItCannotBuild) {
    struct Case {
        const char* what;
        BuildOptions options;
        const char* message;
    };
    BuildOptions base;
    std::vector<Case> cases;
    cases.push_back({"16 grid points", base, "17 or 33"});
    cases.back().options.gridPoints = 16;
    cases.push_back({"a CMYK source", base, "not an RGB profile"});
    cases.back().options.sourceProfile = ReadProfile("default_cmyk.icc");
    cases.push_back({"a Lab profile", base, "a colour-space profile, not a printer"});
    cases.back().options.printerProfile = ReadProfile("lab.icc");
    cases.push_back({"garbage", base, "not an ICC profile"});
    cases.back().options.printerProfile = std::vector<uint8_t>(300, 0x41);
    cases.push_back({"a display profile", base, "is a display profile, not a printer"});
    cases.back().options.printerProfile = ReadProfile("srgb.icc");
    cases.push_back({"ink limit 50 %", base, "ink limit"});
    cases.back().options.black.inkLimit = 50;
    cases.push_back({"strength 120 %", base, "percentages"});
    cases.back().options.black.strength = 120;
    // The built-in model and CMYK profiles separate their own black.
    cases.push_back({"the built-in model without UCR", base, "the built-in printer separates"});
    cases.back().options.black.removeUnderColor = false;
    cases.push_back({"the built-in model, no black", base, "the built-in printer separates"});
    cases.back().options.black.generateBlack = false;
    cases.push_back({"a CMYK profile, black at 60 %", base, "a CMYK profile holds its own"});
    cases.back().options.printerProfile = ReadProfile("default_cmyk.icc");
    cases.back().options.black.strength = 60;
    cases.push_back({"a CMYK profile, saturated black", base, "applies only to RGB and CMY"});
    cases.back().options.printerProfile = ReadProfile("default_cmyk.icc");
    cases.back().options.black.saturatedStrength = 50;
    for (const Case& c : cases) {
        std::vector<uint8_t> image(10, 1);
        std::string error;
        EXPECT_FALSE(BuildTransformImage(c.options, &image, &error)) << c.what;
        EXPECT_TRUE(image.empty()) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
}

TEST(TransformFile, HoldsExactlyTheImageBytes) {
    const std::vector<uint8_t> image = BuildDefaultTransformImage(Engine::kB, 17);
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("veldrina_tools_" + std::to_string(getpid()) + ".vct"))
                                 .string();
    std::string error;
    ASSERT_TRUE(WriteTransformFile(path, image, &error)) << error;
    EXPECT_EQ(std::filesystem::file_size(path), image.size());
    std::vector<uint8_t> back;
    ASSERT_TRUE(ReadTransformFile(path, &back, &error)) << error;
    EXPECT_EQ(back, image);

    // A file cut short no longer matches its totalSize.
    std::filesystem::resize_file(path, image.size() - 1);
    EXPECT_FALSE(ReadTransformFile(path, &back, &error));
    EXPECT_NE(error.find("totalSize"), std::string::npos) << error;
    std::filesystem::remove(path);
    EXPECT_FALSE(ReadTransformFile(path, &back, &error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

}  // namespace
}  // namespace veldrina::tools
