// How close built 33-point transforms come to the printer profile, in colour: 100,000 random
// sRGB colours through the library, against the exact conversion (Little CMS unoptimised, 16
// bits rounded to 8), both sets of inks taken back to Lab through the profile's AToB1 table and
// compared by CIEDE2000. Little CMS's own 8-bit transform is measured the same way in the same
// run, and so are the plain sampled grids the fitting replaces.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include "colour_difference.h"
#include "tools_test_support.h"
#include "transform_builder.h"

namespace veldrina::tools {
namespace {

using vtools::LcmsReference;

constexpr size_t kColours = 100000;

std::vector<Pixel> RandomColours(uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<Pixel> colours(kColours);
    for (Pixel& p : colours)
        p = {uint16_t(rng() & 0xFF), uint16_t(rng() & 0xFF), uint16_t(rng() & 0xFF), 0};
    return colours;
}

// Ink values (8-bit) back to Lab through the profile's AToB1 (relative colorimetric) table.
class InksToLab {
  public:
    explicit InksToLab(const std::vector<uint8_t>& profile) {
        cmsHPROFILE printer =
            cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
        cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
        transform_ = cmsCreateTransform(printer, TYPE_CMYK_8, lab, TYPE_Lab_DBL,
                                        INTENT_RELATIVE_COLORIMETRIC,
                                        cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
        cmsCloseProfile(lab);
        cmsCloseProfile(printer);
    }
    ~InksToLab() { cmsDeleteTransform(transform_); }
    std::vector<Lab> operator()(const std::vector<Pixel>& inks) const {
        std::vector<uint8_t> in(inks.size() * 4);
        for (size_t i = 0; i < inks.size(); ++i)
            for (size_t c = 0; c < 4; ++c)
                in[4 * i + c] = uint8_t(inks[i][c]);
        std::vector<cmsCIELab> out(inks.size());
        cmsDoTransform(transform_, in.data(), out.data(), cmsUInt32Number(inks.size()));
        std::vector<Lab> lab(inks.size());
        for (size_t i = 0; i < inks.size(); ++i)
            lab[i] = {out[i].L, out[i].a, out[i].b};
        return lab;
    }

  private:
    cmsHTRANSFORM transform_ = nullptr;
};

struct Figures {
    double mean = 0, p95 = 0;
    int maxUnits = 0;  // the largest difference of any ink, in 8-bit values
};

Figures Compare(const std::vector<Pixel>& inks, const std::vector<Pixel>& exactInks,
                const std::vector<Lab>& exactLab, const InksToLab& toLab) {
    const std::vector<Lab> lab = toLab(inks);
    std::vector<double> de(inks.size());
    Figures f;
    for (size_t i = 0; i < inks.size(); ++i) {
        de[i] = DeltaE2000(lab[i], exactLab[i]);
        f.mean += de[i];
        for (size_t c = 0; c < 4; ++c)
            f.maxUnits = std::max(f.maxUnits, std::abs(int(inks[i][c]) - int(exactInks[i][c])));
    }
    f.mean /= double(inks.size());
    std::nth_element(de.begin(), de.begin() + long(de.size() * 95 / 100), de.end());
    f.p95 = de[de.size() * 95 / 100];
    return f;
}

std::vector<Pixel> Through(const LcmsReference& lcms, const std::vector<Pixel>& colours) {
    std::vector<Pixel> out;
    out.reserve(colours.size());
    for (const Pixel& p : colours)
        out.push_back(
            lcms.Convert({uint16_t(p[0] * 257), uint16_t(p[1] * 257), uint16_t(p[2] * 257), 0}));
    return out;
}

std::vector<Pixel> Through(const BuildOptions& options, const std::vector<Pixel>& colours) {
    std::vector<uint8_t> image;
    std::string error;
    EXPECT_TRUE(BuildTransformImage(options, &image, &error)) << error;
    std::vector<Pixel> out;
    EXPECT_TRUE(vtools::TranslateWithLibrary(image, colours, COLOR_CMYK, &out));
    return out;
}

struct Goal {
    const char* profile;
    double mean;  // at most, or below Little CMS's own where 0
};

TEST(ColourAccuracy, FittedTransformsComeCloseToTheProfile) {
    if (vtools::LibraryTranslateColors() == nullptr) {
        GTEST_SKIP() << "libveldrina has no TranslateColors";
    }
    const std::vector<Pixel> colours = RandomColours(2026);
    std::printf("%-18s %-28s %8s %6s %10s\n", "profile", "transform", "mean dE", "p95",
                "max units");
    for (const Goal& goal :
         {Goal{"default_cmyk.icc", 0.0}, Goal{"ps_cmyk.icc", 0.24}, Goal{"gray_to_k.icc", 0.10}}) {
        const std::vector<uint8_t> profile = vtools::ReadProfile(goal.profile);
        const LcmsReference exact(profile, 0, false), lcms8(profile, 0, true);
        ASSERT_TRUE(exact.ok() && lcms8.ok());
        const InksToLab toLab(profile);
        const std::vector<Pixel> exactInks = Through(exact, colours);
        const std::vector<Lab> exactLab = toLab(exactInks);

        BuildOptions o;
        o.printerProfile = profile;
        o.gridPoints = 33;
        o.black.inkLimit = 400;  // Little CMS applies no limit of ours
        o.black.solidBlack = SolidBlack::kNone;
        const Figures fitted = Compare(Through(o, colours), exactInks, exactLab, toLab);
        BuildOptions plain = o;
        plain.fitToLibrary = false;
        const Figures sampled = Compare(Through(plain, colours), exactInks, exactLab, toLab);
        const Figures little = Compare(Through(lcms8, colours), exactInks, exactLab, toLab);
        const auto line = [&](const char* what, const Figures& f) {
            std::printf("%-18s %-28s %8.3f %6.2f %10d\n", goal.profile, what, f.mean, f.p95,
                        f.maxUnits);
        };
        line("Little CMS 8-bit", little);
        line("VELDRINA 33 points, fitted", fitted);
        line("VELDRINA 33 points, sampled", sampled);
        if (goal.mean == 0.0) {
            EXPECT_LT(fitted.mean, little.mean) << goal.profile;
            EXPECT_LT(fitted.p95, little.p95) << goal.profile;
        } else {
            EXPECT_LE(fitted.mean, goal.mean) << goal.profile;
        }
        // No ink strays further than in the plain grid; on gray_to_k.icc, whose K has a kink
        // along the face G = 255, the fit may stray one value more there (2 against 1).
        EXPECT_LE(fitted.maxUnits, std::max(sampled.maxUnits, 2)) << goal.profile;
    }
}

}  // namespace
}  // namespace veldrina::tools
