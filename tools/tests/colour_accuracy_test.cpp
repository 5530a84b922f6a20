// How close built 33-point transforms come to the printer profile, in colour: 100,000 random
// sRGB colours through the library, against the exact conversion (Little CMS unoptimised, 16
// bits rounded to 8), both sets of inks taken back to Lab through the profile's AToB1 table and
// compared by CIEDE2000. Little CMS's own 8-bit transform is measured the same way in the same
// run, and so are the plain sampled grids the fitting replaces. The largest ink difference from
// the exact conversion is taken over every 8-bit input, for 17 and 33 points, lone links and
// chains.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <random>

#include "colour_difference.h"
#include "parallel_for.h"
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
};

Figures Compare(const std::vector<Pixel>& inks, const std::vector<Lab>& exactLab,
                const InksToLab& toLab) {
    const std::vector<Lab> lab = toLab(inks);
    std::vector<double> de(inks.size());
    Figures f;
    for (size_t i = 0; i < inks.size(); ++i) {
        de[i] = DeltaE2000(lab[i], exactLab[i]);
        f.mean += de[i];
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
    std::printf("%-18s %-28s %8s %6s\n", "profile", "transform", "mean dE", "p95");
    for (const Goal& goal :
         {Goal{"default_cmyk.icc", 0.0}, Goal{"ps_cmyk.icc", 0.24}, Goal{"gray_to_k.icc", 0.10}}) {
        const std::vector<uint8_t> profile = vtools::ReadProfile(goal.profile);
        const LcmsReference exact(profile, 0, false), lcms8(profile, 0, true);
        ASSERT_TRUE(exact.ok() && lcms8.ok());
        const InksToLab toLab(profile);
        const std::vector<Lab> exactLab = toLab(Through(exact, colours));

        BuildOptions o;
        o.printerProfile = profile;
        o.gridPoints = 33;
        o.black.inkLimit = 400;  // Little CMS applies no limit of ours
        o.black.solidBlack = SolidBlack::kNone;
        const Figures fitted = Compare(Through(o, colours), exactLab, toLab);
        BuildOptions plain = o;
        plain.fitToLibrary = false;
        const Figures sampled = Compare(Through(plain, colours), exactLab, toLab);
        const Figures little = Compare(Through(lcms8, colours), exactLab, toLab);
        const auto line = [&](const char* what, const Figures& f) {
            std::printf("%-18s %-28s %8.3f %6.2f\n", goal.profile, what, f.mean, f.p95);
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
    }
}

// Under AddressSanitizer the exhaustive comparison below would take minutes of CPU (it converts
// 2^24 colours through 24 transforms); the sanitized build checks the same code on the colours
// of the test above, and the other builds run it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Every 8-bit RGB input, input i being R = i >> 16, G = i >> 8 & 255, B = i & 255, and the inks
// of each packed in 4 bytes (C in the lowest).
constexpr size_t kEveryInput = size_t{1} << 24;
constexpr size_t kChunk = size_t{1} << 16;
using InkTable = std::vector<uint32_t>;

uint32_t Pack(const uint8_t* inks, size_t channels) {
    uint32_t v = 0;
    for (size_t c = 0; c < channels; ++c)
        v |= uint32_t{inks[c]} << (8 * c);
    return v;
}

// Little CMS's inks for every input: its exact conversion (unoptimised, 16 bits rounded to 8) or
// its own 8-bit transform. Neither keeps the one-colour cache, so both may run on many threads.
InkTable LittleCmsInks(const std::vector<uint8_t>& profile, bool exact) {
    cmsHPROFILE in = cmsCreate_sRGBProfile();
    cmsHPROFILE out = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
    const size_t channels = cmsGetColorSpace(out) == cmsSigCmykData ? 4 : 3;
    const cmsUInt32Number format =
        channels == 4 ? (exact ? TYPE_CMYK_16 : TYPE_CMYK_8) : (exact ? TYPE_RGB_16 : TYPE_RGB_8);
    cmsHTRANSFORM transform =
        cmsCreateTransform(in, exact ? TYPE_RGB_16 : TYPE_RGB_8, out, format, INTENT_PERCEPTUAL,
                           exact ? cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE : cmsFLAGS_NOCACHE);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
    InkTable inks(kEveryInput);
    if (transform == nullptr) {
        ADD_FAILURE() << "Little CMS made no transform";
        return inks;
    }
    ParallelFor(kEveryInput, [&](size_t begin, size_t end) {
        std::vector<uint16_t> rgb16(kChunk * 3), ink16(kChunk * 4);
        std::vector<uint8_t> rgb8(kChunk * 3), ink8(kChunk * 4);
        for (size_t first = begin; first < end; first += kChunk) {
            const size_t n = std::min(kChunk, end - first);
            for (size_t i = 0; i < n; ++i) {
                for (size_t c = 0; c < 3; ++c) {
                    rgb8[3 * i + c] = uint8_t((first + i) >> (16 - 8 * c));
                    rgb16[3 * i + c] = uint16_t(rgb8[3 * i + c] * 257);
                }
            }
            if (exact) {
                cmsDoTransform(transform, rgb16.data(), ink16.data(), cmsUInt32Number(n));
                for (size_t i = 0; i < n * channels; ++i)
                    ink8[i] = uint8_t((uint32_t{ink16[i]} * 65281u + 8388608u) >> 24);
            } else {
                cmsDoTransform(transform, rgb8.data(), ink8.data(), cmsUInt32Number(n));
            }
            for (size_t i = 0; i < n; ++i)
                inks[first + i] = Pack(&ink8[i * channels], channels);
        }
    });
    cmsDeleteTransform(transform);
    return inks;
}

// The library's inks for every input through a transform image, by TranslateColors.
InkTable LibraryInks(const std::vector<uint8_t>& image) {
    InkTable inks(kEveryInput);
    std::mutex mutex;
    bool ok = true;
    ParallelFor(kEveryInput, [&](size_t begin, size_t end) {
        std::vector<Pixel> rgb, out;
        for (size_t first = begin; first < end; first += kChunk) {
            const size_t n = std::min(kChunk, end - first);
            rgb.resize(n);
            for (size_t i = 0; i < n; ++i) {
                const size_t v = first + i;
                rgb[i] = {uint16_t(v >> 16), uint16_t(v >> 8 & 0xFF), uint16_t(v & 0xFF), 0};
            }
            if (!vtools::TranslateWithLibrary(image, rgb, COLOR_CMYK, &out)) {
                const std::lock_guard<std::mutex> lock(mutex);
                ok = false;
                return;
            }
            for (size_t i = 0; i < n; ++i) {
                const uint8_t bytes[4] = {uint8_t(out[i][0]), uint8_t(out[i][1]),
                                          uint8_t(out[i][2]), uint8_t(out[i][3])};
                inks[first + i] = Pack(bytes, 4);
            }
        }
    });
    EXPECT_TRUE(ok) << "the library refused the image or a call";
    return inks;
}

// The largest difference of any ink between two tables, and the first input that has it.
struct Largest {
    int units = 0;
    size_t input = 0;
};

Largest LargestDifference(const InkTable& a, const InkTable& b) {
    std::mutex mutex;
    Largest largest;
    ParallelFor(kEveryInput, [&](size_t begin, size_t end) {
        Largest here;
        for (size_t i = begin; i < end; ++i) {
            for (size_t c = 0; c < 4; ++c) {
                const int d = std::abs(int(a[i] >> (8 * c) & 0xFF) - int(b[i] >> (8 * c) & 0xFF));
                if (d > here.units)
                    here = {d, i};
            }
        }
        const std::lock_guard<std::mutex> lock(mutex);
        if (here.units > largest.units ||
            (here.units == largest.units && here.input < largest.input))
            largest = here;
    });
    return largest;
}

std::string Rgb(size_t input) {
    return std::to_string(input >> 16) + ", " + std::to_string(input >> 8 & 0xFF) + ", " +
           std::to_string(input & 0xFF);
}

// Fitting the grids to the library's arithmetic lowers the mean difference; it must not raise
// the largest. Over every one of the 2^24 8-bit inputs, no ink of a fitted transform lies
// further from the exact conversion than the furthest ink of the plain sampled grid of the same
// size and layout does anywhere.
TEST(ColourAccuracy, FittedTransformsStrayNoFurtherThanSampledGridsAtAnyInput) {
    if (vtools::LibraryTranslateColors() == nullptr) {
        GTEST_SKIP() << "libveldrina has no TranslateColors";
    }
    if (kSanitized) {
        GTEST_SKIP() << "2^24 colours through 24 transforms: left to the builds without "
                        "AddressSanitizer";
    }
    std::printf("largest ink difference from the exact conversion, all 2^24 inputs, in units:\n");
    std::printf("%-18s %-22s %8s %8s\n", "profile", "transform", "fitted", "sampled");
    for (const char* name : {"default_cmyk.icc", "ps_cmyk.icc", "gray_to_k.icc"}) {
        const std::vector<uint8_t> profile = vtools::ReadProfile(name);
        const InkTable exact = LittleCmsInks(profile, true);
        std::printf("%-18s %-22s %8d\n", name, "Little CMS 8-bit",
                    LargestDifference(LittleCmsInks(profile, false), exact).units);
        for (const int g : {33, 17}) {
            for (const LinkLayout layout : {LinkLayout::kSingle, LinkLayout::kChain}) {
                BuildOptions o;
                o.printerProfile = profile;
                o.gridPoints = g;
                o.layout = layout;
                o.black.inkLimit = 400;  // Little CMS applies no limit of ours
                o.black.solidBlack = SolidBlack::kNone;
                Largest of[2];
                for (const bool fit : {true, false}) {
                    o.fitToLibrary = fit;
                    std::vector<uint8_t> image;
                    std::string error;
                    ASSERT_TRUE(BuildTransformImage(o, &image, &error)) << error;
                    of[fit ? 0 : 1] = LargestDifference(LibraryInks(image), exact);
                }
                const std::string what = std::to_string(g) + " points, " +
                                         (layout == LinkLayout::kChain ? "chain" : "lone link");
                std::printf("%-18s %-22s %8d %8d\n", name, what.c_str(), of[0].units, of[1].units);
                EXPECT_LE(of[0].units, of[1].units)
                    << name << ", " << what << ": the fitted grid is " << of[0].units
                    << " units off at RGB " << Rgb(of[0].input) << ", the sampled grid at most "
                    << of[1].units;
            }
        }
    }
}

}  // namespace
}  // namespace veldrina::tools
