// The inspection report and the table plot.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <sstream>

#include "image_format.h"
#include "transform_builder.h"

namespace veldrina::tools {
namespace {

std::string Inspect(const std::vector<uint8_t>& image, bool* ok) {
    std::ostringstream out;
    *ok = InspectTransform(image, out);
    return out.str();
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(InspectTransform, DescribesAWellFormedImage) {
    bool ok = false;
    const std::string report = Inspect(BuildDefaultTransformImage(Engine::kB, 17), &ok);
    EXPECT_TRUE(ok) << report;
    for (const char* part :
         {"engine B (engineFlag 1)", "blackMode 1: black generation on K as the links leave it",
          "blackFlags 0x00000008: solid black rule A", "links: 2",
          "link 0 (first): \"RGB \" -> \"RGB \", 3 in, 3 out, 17 points, 16-bit entries",
          "link 1 (last): \"RGB \" -> \"CMYK\", 3 in, 4 out, 17 points, 8-bit entries",
          "ink limit 765 (300 % total area coverage)", "RGB rows to CMYK: links, black generation",
          "RGB rows to RGB: refused (no stage applies)", "cache entry 4", "no problems found",
          "CopyColorTransformMToH: accepted"}) {
        EXPECT_TRUE(Contains(report, part)) << part << "\n" << report;
    }
    EXPECT_FALSE(Contains(report, "the link gives")) << report;
}

// Each fault is found and named; the library's own verdict is reported beside it.
TEST(InspectTransform, NamesTheFaultsOfBrokenImages) {
    const std::vector<uint8_t> good = BuildDefaultTransformImage(Engine::kB, 17);
    ImageView view;
    ASSERT_TRUE(ReadImageView(good, &view));
    const uint32_t link1 = image_offset::kLinkTable + link_offset::kRecordSize;
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* finding;
        const char* verdict;
    };
    const Case cases[] = {
        {"vertex offset", [&](auto& b) { WriteU32(b, link1 + link_offset::kVertexOffsets + 8, 7); },
         "link 1: vertexOffsets[2] is 7", "accepted"},
        {"cache result", [&](auto& b) { b[view.links[1].cacheOffset + 3 * 12 + 8] ^= 1; },
         "link 1: cache entry 3 holds an output the link does not compute", "accepted"},
        {"8-bit first link",
         [&](auto& b) { WriteU32(b, image_offset::kLinkTable + link_offset::kEntryPrecision, 1); },
         "link 0: a first link needs 16-bit entries", "accepted"},
        {"grid size",
         [&](auto& b) { WriteU32(b, link1 + link_offset::kLutSize, view.links[1].lutSize + 4); },
         "link 1: lutSize", "refused"},
        {"no cache", [&](auto& b) { WriteU32(b, link1 + link_offset::kCacheBlockSize, 0); },
         "link 1: engine B needs a cache block of 60 bytes", "accepted"},
        {"short totalSize", [&](auto& b) { WriteU32(b, 0, static_cast<uint32_t>(b.size() - 100)); },
         "leaves no room for the scratch areas", "refused"},
        {"cut short", [&](auto& b) { b.resize(b.size() - 100); }, "differs from the", "not tried"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> image = good;
        c.damage(image);
        bool ok = true;
        const std::string report = Inspect(image, &ok);
        EXPECT_FALSE(ok) << c.what;
        EXPECT_TRUE(Contains(report, c.finding)) << c.what << "\n" << report;
        EXPECT_TRUE(Contains(report, std::string("CopyColorTransformMToH: ") + c.verdict))
            << c.what << "\n"
            << report;
    }
    bool ok = true;
    EXPECT_TRUE(Contains(Inspect(std::vector<uint8_t>(100), &ok), "not a transform image"));
    EXPECT_FALSE(ok);
}

TEST(PlotTransformSvg, PlotsEveryTableOverItsEntries) {
    BuildOptions options;
    Curve tone = IdentityCurve();
    tone[1] = 9;
    options.toneTableA = tone;
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(BuildTransformImage(options, &image, &error)) << error;
    std::ostringstream out;
    ASSERT_TRUE(PlotTransformSvg(image, out));
    const std::string svg = out.str();
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_TRUE(Contains(svg, "</svg>"));
    // Two tone tables, four curves, two black-generation series, one ink limit.
    const std::regex series("<polyline class=\"series\"[^>]*points=\"([^\"]*)\"><title>([^<]*)<");
    std::vector<std::string> titles;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), series);
         it != std::sregex_iterator(); ++it) {
        titles.push_back((*it)[2]);
        const std::string points = (*it)[1];
        EXPECT_EQ(std::count(points.begin(), points.end(), ','), 256) << titles.back();
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"A", "B (off)", "C", "M", "Y", "K", "neutral",
                                                "saturated", "C+M+Y+K"}));
    std::ostringstream none;
    EXPECT_FALSE(PlotTransformSvg(std::vector<uint8_t>(2000), none));
    EXPECT_TRUE(none.str().empty());
}

}  // namespace
}  // namespace veldrina::tools
