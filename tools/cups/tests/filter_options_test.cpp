// The filter's choices from the shipped PPD, from PPD attributes, and from job options, which
// win; and the values it refuses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "filter_options.h"

namespace veldrina::cups::test {
namespace {

namespace fs = std::filesystem;

std::string ShippedPpd() {
    std::ifstream file(VELDRINA_PPD);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The shipped PPD with some lines replaced and some added, in a temporary file.
class PpdFile {
  public:
    // Each replacement changes the first match only. A missing line is reported with EXPECT
    // because ASSERT returns from the function, which a constructor does not allow; the text is
    // then left as it was.
    PpdFile(const std::vector<std::pair<std::string, std::string>>& replace,
            const std::string& extra) {
        std::string text = ShippedPpd();
        for (const auto& [from, to] : replace) {
            const size_t at = text.find(from);
            EXPECT_NE(at, std::string::npos) << from;
            if (at != std::string::npos)
                text.replace(at, from.size(), to);
        }
        // The process id keeps test processes running in parallel apart. Two of these objects
        // alive in one process would share the same file.
        path_ = fs::temp_directory_path() / ("veldrina_ppd_" + std::to_string(getpid()) + ".ppd");
        // The unnamed stream closes at the end of this statement, so the file is complete before a
        // test reads it.
        std::ofstream(path_) << text << extra;
    }
    ~PpdFile() { fs::remove(path_); }
    // The pointer is valid only while this object lives.
    const char* Path() const { return path_.c_str(); }

  private:
    fs::path path_;
};

TEST(FilterOptions, ShippedPpdDefaultsAreTheBuiltInChoices) {
    // The cast gives both list elements the type const char*; a bare nullptr would leave the
    // loop's list without a single type.
    for (const char* ppd : {static_cast<const char*>(nullptr), VELDRINA_PPD}) {
        const FilterOptions o = ReadFilterOptions("", ppd);
        EXPECT_EQ(o.transform, TransformKind::kBuiltin);
        EXPECT_EQ(o.screen, "bluenoise");
        EXPECT_FALSE(o.blackOnly);
        // The one difference between the two runs: the PPD names an engine, while without a PPD
        // the choice stays empty.
        if (ppd != nullptr) {
            EXPECT_EQ(o.engine, tools::Engine::kA);
        } else {
            EXPECT_FALSE(o.engine.has_value());
        }
    }
}

TEST(FilterOptions, JobOptionsWinOverPpdDefaultsAndAttributes) {
    // The changed defaults select a profile and a manifest, and the added attributes supply their
    // paths, so the first read depends on the PPD alone.
    const PpdFile ppd({{"*DefaultVeldrinaTransform: Builtin", "*DefaultVeldrinaTransform: Profile"},
                       {"*DefaultVeldrinaScreen: bluenoise", "*DefaultVeldrinaScreen: Manifest"}},
                      "*VeldrinaProfile: \"/ppd/printer.icc\"\n"
                      "*VeldrinaScreenManifest: \"/ppd/screens\"\n");
    FilterOptions o = ReadFilterOptions("", ppd.Path());
    EXPECT_EQ(o.transform, TransformKind::kProfile);
    EXPECT_EQ(o.profile, "/ppd/printer.icc");
    EXPECT_EQ(o.screen, "/ppd/screens");

    // Neither the transform nor the screen kind is named here: the PPD's defaults still select
    // them, and the job replaces just the paths.
    o = ReadFilterOptions(
        "VeldrinaProfile=/job/p.icc VeldrinaEngine=B VeldrinaBlackOnly=True "
        "VeldrinaScreenManifest=/job/set",
        ppd.Path());
    EXPECT_EQ(o.profile, "/job/p.icc");
    EXPECT_EQ(o.engine, tools::Engine::kB);
    EXPECT_TRUE(o.blackOnly);
    EXPECT_EQ(o.screen, "/job/set");

    // Here the job changes the kinds themselves, and the profile and manifest paths still present
    // in the PPD must not pull the choice back.
    o = ReadFilterOptions(
        "VeldrinaTransform=File VeldrinaTransformFile=/job/t.vtf "
        "VeldrinaScreen=cluster",
        ppd.Path());
    EXPECT_EQ(o.transform, TransformKind::kFile);
    EXPECT_EQ(o.transformFile, "/job/t.vtf");
    EXPECT_EQ(o.screen, "cluster");
}

// Each message is a fragment that must occur in the exception's text, so the wording around it can
// change freely.
TEST(FilterOptions, RefusedValuesNameTheOption) {
    const struct {
        const char* options;
        const char* ppd;
        const char* message;
    } cases[] = {
        {"VeldrinaEngine=C", nullptr, "VeldrinaEngine 'C'"},
        {"VeldrinaTransform=Icc", VELDRINA_PPD, "VeldrinaTransform 'Icc'"},
        {"VeldrinaTransform=Profile", VELDRINA_PPD, "needs a path"},
        {"VeldrinaTransform=File", nullptr, "VeldrinaTransformFile"},
        {"VeldrinaScreen=Manifest", VELDRINA_PPD, "VeldrinaScreenManifest"},
        {"VeldrinaScreen=fm", nullptr, "VeldrinaScreen 'fm'"},
        {"VeldrinaBlackOnly=maybe", nullptr, "VeldrinaBlackOnly 'maybe'"},
        {"", "/nonexistent/printer.ppd", "cannot read the PPD /nonexistent/printer.ppd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        try {
            ReadFilterOptions(c.options, c.ppd);
            // Reached only when nothing was thrown. It records the failure without leaving the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace veldrina::cups::test
