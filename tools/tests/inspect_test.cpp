// The inspection report and the table plot.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>
#include <sstream>

#include "image_format.h"
#include "transform_builder.h"
#include "transform_check.h"
#include "veldrina/veldrina.h"

namespace veldrina::tools {
namespace {

// Returns the whole report as one string, so that a test can search it and print it when a check
// fails. The verdict goes out through the pointer, which is written unconditionally and so must
// not be null.
std::string Inspect(const std::vector<uint8_t>& image, InspectVerdict* verdict) {
    std::ostringstream out;
    *verdict = InspectTransform(image, out);
    return out.str();
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// What the library does with the bytes: copy them and convert an RGB colour to CMYK. An image
// that does not hold its totalSize cannot be handed over at all.
bool LibraryConverts(const std::vector<uint8_t>& image) {
    // CopyColorTransformMToH takes a bare pointer and no length, so it cannot tell where the
    // vector ends. An image that claims more bytes than it holds therefore counts as refused
    // without a call.
    if (ReadU32(image, image_offset::kTotalSize) > image.size()) {
        return false;
    }
    ColorTransform* transform = CopyColorTransformMToH(image.data());
    if (transform == nullptr) {
        return false;
    }
    // Three different channel values, each a multiple of 0x1000, so on a 17-point grid the colour
    // lies on nodes 2, 9 and 15. The fourth channel has no meaning for RGB.
    const COLOR in = {{0x2000, 0x9000, 0xF000, 0}};
    COLOR out = {};
    const bool converts = TranslateColors(transform, &in, 1, COLOR_RGB, &out, COLOR_CMYK) != 0;
    // The copy belongs to this function and is freed whether or not the conversion worked; the
    // result is already held in converts.
    FreeColorTransform(transform);
    return converts;
}

TEST(InspectTransform, DescribesAWellFormedImage) {
    // Starts at the opposite of the expected verdict, so only a real result can pass the check
    // below.
    InspectVerdict verdict = InspectVerdict::kNotUsable;
    const std::string report = Inspect(BuildDefaultTransformImage(Engine::kB, 17), &verdict);
    EXPECT_EQ(verdict, InspectVerdict::kUsable) << report;
    // The ink limit counts 8-bit ink values: 300 % of 255 is 765. The newline in the last part
    // keeps a longer verdict that merely begins with "usable" from matching.
    for (const char* part :
         {"engine B (engineFlag 1)", "blackMode 1: black generation on K as the links leave it",
          "blackFlags 0x00000008: solid black rule A", "links: 2",
          "link 0 (first): \"RGB \" -> \"RGB \", 3 in, 3 out, 17 points, 16-bit entries",
          "link 1 (last): \"RGB \" -> \"CMYK\", 3 in, 4 out, 17 points, 8-bit entries",
          "ink limit 765 (300 % total area coverage)", "RGB rows to CMYK: links, black generation",
          "cache entry 4", "no faults or problems found",
          "library: CopyColorTransformMToH accepts it; RGB to CMYK converts",
          "verdict: usable\n"}) {
        EXPECT_TRUE(Contains(report, part)) << part << "\n" << report;
    }
    EXPECT_FALSE(Contains(report, "the link gives")) << report;
}

// Damaged images: each fault or problem is named on a line of its own, and the verdict says what
// the library really does with the image: it is "not usable" exactly when the library refuses the
// copy or fails to convert through it.
TEST(InspectTransform, VerdictMatchesWhatTheLibraryDoes) {
    const std::vector<uint8_t> chainB = BuildDefaultTransformImage(Engine::kB, 17);
    // Describes the undamaged two-link image. The damage functions take offsets and sizes from it,
    // so a case that uses view must leave loneLink false.
    ImageView view;
    ASSERT_TRUE(ReadImageView(chainB, &view));
    std::vector<uint8_t> lone;
    {
        BuildOptions options;
        options.layout = LinkLayout::kSingle;
        std::string error;
        ASSERT_TRUE(BuildTransformImage(options, &lone, &error)) << error;
    }
    // The byte counts expected below give these offsets: the link table starts at 2636 and a
    // record takes 104 bytes, so link 1 starts at 2740 and the two records end at 2844.
    constexpr uint32_t link0 = image_offset::kLinkTable;
    constexpr uint32_t link1 = link0 + link_offset::kRecordSize;
    // Makes a damage function that overwrites one 32-bit field. The inner lambda captures by value
    // because it runs long after this call has returned and its parameters are gone.
    const auto field = [](uint32_t at, uint32_t value) {
        return [=](std::vector<uint8_t>& b) { WriteU32(b, at, value); };
    };
    using V = InspectVerdict;
    // One kind of damage: loneLink picks the image to start from, damage edits a copy of it, and
    // findings and verdict are what the report must then say. The text in what only labels
    // failures.
    struct Case {
        const char* what;
        bool loneLink;
        std::function<void(std::vector<uint8_t>&)> damage;
        std::vector<const char*> findings;
        V verdict;
    };
    // The numbers in the messages follow from the layout of chainB. Its grids take 17 * 17 * 17 *
    // 4 entries, 39304 bytes at 16 bits and 19652 at 8 bits, 58956 together. With 2844 bytes up to
    // the end of the records, two cache blocks of 60 and 76800 bytes of scratch areas that makes
    // 138720. A third record adds 104, hence 138824. Vertex offsets are 4 bytes each, so + 24 is
    // entry 6 and + 8 is entry 2.
    const Case cases[] = {
        {"1000 grid points",
         false,
         field(link0 + link_offset::kGridPoints, 1000),
         {"fault: link 0 (first): 1000 grid points; the engines take 17 or 33"},
         V::kNotUsable},
        {"5 input channels",
         true,
         field(link0 + link_offset::kInputChannels, 5),
         {"fault: link 0 (lone): 5 input channels"},
         V::kNotUsable},
        {"8-bit first link",
         false,
         field(link0 + link_offset::kEntryPrecision, 1),
         {"fault: link 0 (first): a first link needs 16-bit entries"},
         V::kNotUsable},
        {"grid table short",
         false,
         field(link1 + link_offset::kLutSize, view.links[1].lutSize - 4),
         {"fault: link 1 (last): lutSize 19648 is less than the 19652 bytes",
          "note: 4 bytes behind the scratch areas are never used"},
         V::kNotUsable},
        {"vertex offset outside",
         false,
         field(link1 + link_offset::kVertexOffsets + 24, 4000),
         {"fault: link 1 (last): vertexOffsets[6] is 4000, the grid needs 1228; it addresses"},
         V::kNotUsable},
        {"vertex offset inside but wrong",
         false,
         field(link1 + link_offset::kVertexOffsets + 8, 7),
         {"problem: link 1 (last): vertexOffsets[2] is 7, the grid needs 1224"},
         V::kUsableWithProblems},
        {"no cache under engine B",
         false,
         field(link1 + link_offset::kCacheBlockSize, 0),
         {"fault: link 1 (last): engine B needs a cache block of 60 bytes, it has 0",
          "note: 60 bytes behind the scratch areas are never used"},
         V::kNotUsable},
        {"no cache under engine A",
         false,
         [&](auto& b) {
             // The same missing cache block is a fault under engine B in the case above. With
             // engineFlag 0 it costs nothing but the 60 bytes now left over, so both fields have
             // to change together.
             WriteU32(b, link1 + link_offset::kCacheBlockSize, 0);
             WriteU32(b, image_offset::kEngineFlag, 0);
         },
         {"note: 60 bytes behind the scratch areas are never used"},
         V::kUsable},
        {"cache result",
         false,
         [&](auto& b) { b[view.links[1].cacheOffset + 3 * 12 + 8] ^= 1; },
         {"problem: link 1 (last): cache entry 3 holds an output the link does not compute"},
         V::kUsableWithProblems},
        {"chain disabled",
         false,
         [&](auto& b) {
             // The grid size that makes the first case unusable. With the chain disabled the links
             // are never evaluated, so it is reported as a problem instead of a fault and the
             // colour still converts.
             WriteU32(b, link0 + link_offset::kGridPoints, 1000);
             WriteU32(b, image_offset::kChainEnabled, 0);
         },
         {"problem: link 0 (first): 1000 grid points; the engines take 17 or 33 (never "
          "evaluated)",
          "note: chainEnabled is 0"},
         V::kUsableWithProblems},
        {"no black mode",
         false,
         [&](auto& b) {
             // A chain that ends in RGB needs inversion and black generation to reach CMYK.
             WriteU32(b, link1 + link_offset::kOutputSpace, VELDRINA_SPACE_RGB);
             WriteU32(b, image_offset::kBlackMode, 0);
         },
         {"fault: RGB rows cannot become CMYK: the chain runs from \"RGB \" to \"RGB \" and "
          "blackMode is 0"},
         V::kNotUsable},
        {"Lab input",
         true,
         field(link0 + link_offset::kInputSpace, VELDRINA_SPACE_LAB),
         {"fault: RGB rows cannot become CMYK: the chain runs from \"Lab \""},
         V::kNotUsable},
        {"no links", true, field(image_offset::kLinkCount, 0), {"fault: no links"}, V::kNotUsable},
        {"one link more",
         false,
         field(image_offset::kLinkCount, 3),
         {"fault: the link records, grid tables (58956 bytes), cache blocks (120 bytes) and "
          "scratch areas (76800 bytes) need 138824 bytes, but totalSize is 138720",
          "fault: link 1 (middle): a middle link needs 16-bit entries",
          "fault: link 1 (middle): engine B needs a cache block of 80 bytes, it has 60"},
         V::kNotUsable},
        {"short totalSize",
         false,
         [&](auto& b) { WriteU32(b, 0, static_cast<uint32_t>(b.size() - 100)); },
         {"fault: the link records, grid tables (58956 bytes), cache blocks (120 bytes) and "
          "scratch areas (76800 bytes) need 138720 bytes, but totalSize is 138620",
          "problem: the file holds 100 bytes behind its totalSize"},
         V::kNotUsable},
        {"trailing bytes",
         true,
         [&](auto& b) { b.resize(b.size() + 10); },
         {"problem: the file holds 10 bytes behind its totalSize"},
         V::kUsableWithProblems},
        {"cut short",
         false,
         [&](auto& b) { b.resize(b.size() - 100); },
         {"fault: totalSize 138720 is more than the file's 138620 bytes"},
         V::kNotUsable},
        {"cut inside the link table",
         false,
         [&](auto& b) { b.resize(link1 + 8); },
         {"fault: the 2 link records end at byte 2844, beyond the file's 2748 bytes"},
         V::kNotUsable},
    };
    for (const Case& c : cases) {
        // Each case damages a fresh copy, so no damage carries over to the next case and chainB
        // keeps matching view.
        std::vector<uint8_t> image = c.loneLink ? lone : chainB;
        c.damage(image);
        InspectVerdict verdict = InspectVerdict::kUsable;
        const std::string report = Inspect(image, &verdict);
        EXPECT_EQ(verdict, c.verdict) << c.what << "\n" << report;
        // Holds the reported verdict against the library itself, in both directions: an image
        // called unusable must fail to convert, and one called usable, with or without problems,
        // must convert. A new case thus needs a verdict that the library bears out, not just one
        // that the report prints.
        EXPECT_EQ(verdict == V::kNotUsable, !LibraryConverts(image)) << c.what << "\n" << report;
        for (const char* finding : c.findings) {
            // The newline and two spaces tie the finding to the start of a report line, so its
            // "fault", "problem" or "note" is checked too. The end is left open, which lets the
            // table give only the first part of a long message.
            EXPECT_TRUE(Contains(report, std::string("\n  ") + finding))
                << c.what << ": " << finding << "\n"
                << report;
        }
    }
}

// Input that cannot be a transform file is called so, whatever its header fields say; a damaged
// transform is not.
TEST(DiagnoseTransform, TellsOtherFilesFromDamagedTransforms) {
    // At 5000 bytes the file is longer than the 2636 that a shorter one is turned down for, so the
    // JPEG signature has to decide.
    std::vector<uint8_t> jpeg(5000, 0x11);
    jpeg[0] = 0xFF, jpeg[1] = 0xD8, jpeg[2] = 0xFF, jpeg[3] = 0xE0;
    std::vector<uint8_t> noise(5000);
    // A fixed seed gives the same noise on every run. The multiplication wraps modulo 2^32, and
    // the top byte is used because the low bits of such a generator repeat after short periods.
    uint32_t x = 12345;
    for (uint8_t& b : noise) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 24);
    }
    std::vector<uint8_t> pngSized = BuildDefaultTransformImage(Engine::kA, 17);
    // The signature lands on the totalSize field and leaves the rest of the header as it was. Read
    // as a little-endian number, it claims more than a billion bytes.
    std::copy_n("\x89PNG", 4, pngSized.begin());  // its totalSize no longer matches
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* reason;
    } others[] = {
        {"JPEG", jpeg, "its first bytes are those of a JPEG image"},
        {"noise", noise, "does not fit its 5000 bytes"},
        {"short", std::vector<uint8_t>(100), "100 bytes, fewer than the 2636"},
        {"empty", {}, "0 bytes"},
        {"PNG", pngSized, "a PNG image"},
    };
    for (const auto& o : others) {
        const TransformDiagnosis d = DiagnoseTransform(o.bytes);
        EXPECT_FALSE(d.isTransform) << o.what;
        EXPECT_FALSE(d.Usable()) << o.what;
        EXPECT_TRUE(Contains(d.notTransform, o.reason)) << o.what << ": " << d.notTransform;
        InspectVerdict verdict = InspectVerdict::kUsable;
        // The Inspect call inside this expectation also sets verdict, so the check of verdict has
        // to come after it.
        EXPECT_TRUE(Contains(Inspect(o.bytes, &verdict), "not a transform file: ")) << o.what;
        EXPECT_EQ(verdict, InspectVerdict::kNotUsable) << o.what;
    }
    // A usable transform whose totalSize happens to spell a TIFF header ("II*\0"), with bytes
    // behind it, is still a transform.
    std::vector<uint8_t> tiffSized = BuildDefaultTransformImage(Engine::kA, 17);
    // Grows the image with zero bytes to 8 more than the 2771273 that totalSize will claim, so
    // that the claim is covered and some bytes are left behind it.
    tiffSized.resize(0x002A4949 + 8);
    WriteU32(tiffSized, image_offset::kTotalSize, 0x002A4949);
    EXPECT_TRUE(DiagnoseTransform(tiffSized).Usable());

    std::vector<uint8_t> cut = BuildDefaultTransformImage(Engine::kA, 17);
    // Separates the two answers: what is left is still recognised as a transform, yet the library
    // cannot take it, since totalSize now claims more than the 3000 bytes present.
    cut.resize(3000);  // the records are there, the rest is not
    const TransformDiagnosis d = DiagnoseTransform(cut);
    EXPECT_TRUE(d.isTransform);
    EXPECT_FALSE(d.copyAccepted);
}

TEST(PlotTransformSvg, PlotsEveryTableOverItsEntries) {
    BuildOptions options;
    // One changed entry makes this table differ from the identity. Tone table B is not set, and
    // the titles expected below show it plotted all the same, marked as off.
    Curve tone = IdentityCurve();
    tone[1] = 9;
    options.toneTableA = tone;
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(BuildTransformImage(options, &image, &error)) << error;
    std::ostringstream out;
    ASSERT_TRUE(PlotTransformSvg(image, out));
    // Kept in a named string because the regex iterators and their matches point into it.
    const std::string svg = out.str();
    // Searching backwards from position 0 can match only at position 0, so this checks that the
    // text starts with the XML declaration.
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_TRUE(Contains(svg, "</svg>"));
    // Two tone tables, four curves, two black-generation series, one ink limit.
    const std::regex series("<polyline class=\"series\"[^>]*points=\"([^\"]*)\"><title>([^<]*)<");
    std::vector<std::string> titles;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), series);
         it != std::sregex_iterator(); ++it) {
        titles.push_back((*it)[2]);
        const std::string points = (*it)[1];
        // A point is written as x,y with one comma, so 256 commas mean one point for each of the
        // 256 table entries.
        EXPECT_EQ(std::count(points.begin(), points.end(), ','), 256) << titles.back();
    }
    // Comparing whole vectors checks the number and the order of the series as well as their
    // titles.
    EXPECT_EQ(titles, (std::vector<std::string>{"A", "B (off)", "C", "M", "Y", "K", "neutral",
                                                "saturated", "C+M+Y+K"}));
    std::ostringstream none;
    // 2000 bytes are too few for even the part before the link table. The refusal must leave the
    // stream untouched, with no half-written SVG in it.
    EXPECT_FALSE(PlotTransformSvg(std::vector<uint8_t>(2000), none));
    EXPECT_TRUE(none.str().empty());
}

}  // namespace
}  // namespace veldrina::tools
