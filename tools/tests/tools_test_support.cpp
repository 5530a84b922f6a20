/*
 * Supplies test data and two separate ways to convert colours: Little CMS through LcmsReference,
 * and the library's own TranslateColors, looked up at run time. Profiles and links travel as plain
 * byte vectors, either read from disk or built in memory with Little CMS and serialised. Both
 * conversion paths hand back 8-bit values in Pixel, so a test can compare them channel by channel.
 */
#include "tools_test_support.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "file_reader.h"
#include "transform_builder.h"

namespace vtools {

using veldrina::tools::Pixel;

std::string GhostscriptProfilePath(const std::string& name) {
    const std::string usual = "/usr/share/color/icc/ghostscript/" + name;
    // The fixed path is tried first, so dpkg is only run when the file is not there.
    if (std::filesystem::exists(usual)) {
        return usual;
    }
    // Wherever the package put it.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen("dpkg -L libgs-common 2>/dev/null", "r"),
                                               pclose);
    char line[4096];
    while (pipe && std::fgets(line, sizeof line, pipe.get()) != nullptr) {
        std::string path(line);
        while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) {
            path.pop_back();
        }
        // dpkg prints one path per line; only the last component is compared, so the directory
        // does not matter.
        if (std::filesystem::path(path).filename() == name) {
            return path;
        }
    }
    // This failure is non-fatal, so a path is still returned and the caller goes on to try it.
    ADD_FAILURE() << name << " not found: install libgs-common";
    return usual;
}

std::vector<uint8_t> ReadProfile(const std::string& name) {
    std::vector<uint8_t> bytes;
    std::string error;
    // EXPECT rather than ASSERT, because ASSERT returns void and cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(veldrina::tools::ReadFileBytes(GhostscriptProfilePath(name),
                                               veldrina::tools::kProfileFile, &bytes, &error))
        << error;
    return bytes;
}

namespace {

// Samplers of the CMY profile's tables: cargo is a 16-bit transform between Lab and sRGB.
int LabToCmy(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
    cmsUInt16Number rgb[3];
    cmsDoTransform(static_cast<cmsHTRANSFORM>(cargo), in, rgb, 1);
    // Complementing makes white paper ink-free: RGB 65535 becomes 0 in C, M and Y.
    for (int c = 0; c < 3; ++c)
        out[c] = static_cast<cmsUInt16Number>(65535 - rgb[c]);
    // A zero return would make Little CMS stop sampling the grid.
    return 1;
}

int CmyToLab(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
    cmsUInt16Number rgb[3];
    for (int c = 0; c < 3; ++c)
        rgb[c] = static_cast<cmsUInt16Number>(65535 - in[c]);
    cmsDoTransform(static_cast<cmsHTRANSFORM>(cargo), rgb, out, 1);
    return 1;
}

// Fills a grid of 33 points per axis, 35937 nodes, by calling the sampler at each one. The
// pipeline owns the stage once it is inserted, so the caller frees only the pipeline.
cmsPipeline* Table(cmsHTRANSFORM transform, cmsSAMPLER16 sampler) {
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 3, 3);
    cmsStage* clut = cmsStageAllocCLut16bit(nullptr, 33, 3, 3, nullptr);
    cmsStageSampleCLut16bit(clut, sampler, transform, 0);
    cmsPipelineInsertStage(pipeline, cmsAT_END, clut);
    return pipeline;
}

}  // namespace

std::vector<uint8_t> MakeCmyPrinterProfile() {
    cmsHPROFILE lab = cmsCreateLab2Profile(nullptr);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    // Intent 1 is relative colorimetric, so the Lab white lands on RGB white. Lab uses the version
    // 2 encoding, where L* 100 is 65280 rather than 65535, to match the lut16 tables of a version
    // 2 profile.
    cmsHTRANSFORM toRgb = cmsCreateTransform(lab, TYPE_LabV2_16, srgb, TYPE_RGB_16, 1, 0);
    cmsHTRANSFORM toLab = cmsCreateTransform(srgb, TYPE_RGB_16, lab, TYPE_LabV2_16, 1, 0);
    cmsHPROFILE cmy = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(cmy, 2.1);  // lut16 tables, which a bare grid suits
    cmsSetDeviceClass(cmy, cmsSigOutputClass);
    cmsSetColorSpace(cmy, cmsSigCmyData);
    cmsSetPCS(cmy, cmsSigLabData);
    cmsPipeline* bToA = Table(toRgb, LabToCmy);
    cmsPipeline* aToB = Table(toLab, CmyToLab);
    cmsWriteTag(cmy, cmsSigBToA0Tag, bToA);
    cmsWriteTag(cmy, cmsSigAToB0Tag, aToB);
    cmsWriteTag(cmy, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsUInt32Number size = 0;
    // The first call, without a buffer, only reports the size; the second writes the bytes.
    cmsSaveProfileToMem(cmy, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(cmy, bytes.data(), &size);
    // cmsWriteTag stored its own copies, so the pipelines are still ours to free.
    cmsPipelineFree(bToA);
    cmsPipelineFree(aToB);
    cmsCloseProfile(cmy);
    cmsDeleteTransform(toRgb);
    cmsDeleteTransform(toLab);
    cmsCloseProfile(srgb);
    cmsCloseProfile(lab);
    return bytes;
}

namespace {

// Takes over the profile: it is closed here, and the caller must not use it again.
std::vector<uint8_t> Save(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

}  // namespace

std::vector<uint8_t> MakeRgbPrinterProfile() {
    cmsHPROFILE rgb = cmsCreate_sRGBProfile();
    cmsSetDeviceClass(rgb, cmsSigOutputClass);
    return Save(rgb);
}

std::vector<uint8_t> MakeDeviceLink(const std::vector<uint8_t>& printer) {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE out =
        cmsOpenProfileFromMem(printer.data(), static_cast<cmsUInt32Number>(printer.size()));
    // Expects a CMYK or CMY printer: whatever is not CMYK is addressed as three-channel CMY.
    const cmsUInt32Number format =
        cmsGetColorSpace(out) == cmsSigCmykData ? TYPE_CMYK_16 : TYPE_CMY_16;
    cmsHTRANSFORM transform = cmsCreateTransform(srgb, TYPE_RGB_16, out, format, 0, 0);
    cmsHPROFILE link = cmsTransform2DeviceLink(transform, 4.3, 0);
    cmsDeleteTransform(transform);
    cmsCloseProfile(out);
    cmsCloseProfile(srgb);
    return Save(link);
}

LcmsReference::LcmsReference(const std::vector<uint8_t>& printer, uint32_t intent, bool optimised,
                             const std::vector<uint8_t>& source)
    : optimised_(optimised) {
    cmsHPROFILE in =
        source.empty()
            ? cmsCreate_sRGBProfile()
            : cmsOpenProfileFromMem(source.data(), static_cast<cmsUInt32Number>(source.size()));
    cmsHPROFILE out =
        cmsOpenProfileFromMem(printer.data(), static_cast<cmsUInt32Number>(printer.size()));
    // If either profile fails to open, transform_ stays null and channels_ 0, which ok() reports.
    if (in != nullptr && out != nullptr) {
        const cmsColorSpaceSignature space = cmsGetColorSpace(out);
        channels_ = space == cmsSigCmykData ? 4 : 3;
        const cmsUInt32Number outFormat = optimised ? (channels_ == 4 ? TYPE_CMYK_8 : TYPE_RGB_8)
                                                    : (channels_ == 4 ? TYPE_CMYK_16 : TYPE_RGB_16);
        // Without optimisation the full pipeline is evaluated for each colour instead of a
        // precomputed shortcut. The finished transform does not need the profiles, so they can be
        // closed below.
        transform_ =
            cmsCreateTransform(in, optimised ? TYPE_RGB_8 : TYPE_RGB_16, out, outFormat, intent,
                               optimised ? 0 : cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    }
    if (in != nullptr) {
        cmsCloseProfile(in);
    }
    if (out != nullptr) {
        cmsCloseProfile(out);
    }
}

LcmsReference::~LcmsReference() {
    if (transform_ != nullptr) {
        cmsDeleteTransform(transform_);
    }
}

// Call only when ok() is true, since the transform is used unchecked.
Pixel LcmsReference::Convert(const Pixel& rgb16) const {
    Pixel result{0, 0, 0, 0};
    if (optimised_) {
        // Keeps the high byte, which recovers v exactly from an 8-bit value widened as v * 257.
        const uint8_t in[3] = {static_cast<uint8_t>(rgb16[0] >> 8),
                               static_cast<uint8_t>(rgb16[1] >> 8),
                               static_cast<uint8_t>(rgb16[2] >> 8)};
        uint8_t out[4] = {0, 0, 0, 0};
        cmsDoTransform(transform_, in, out, 1);
        for (size_t c = 0; c < 4; ++c) {
            result[c] = out[c];
        }
        return result;
    }
    uint16_t out[4] = {0, 0, 0, 0};
    cmsDoTransform(transform_, rgb16.data(), out, 1);
    for (size_t c = 0; c < 4; ++c) {
        // Divides by 257 with rounding, without overflowing 32 bits: 128 gives 0, 129 gives 1 and
        // 65535 gives 255.
        result[c] = static_cast<uint16_t>((uint32_t{out[c]} * 65281u + 8388608u) >> 24);
    }
    return result;
}

TranslateColorsFn LibraryTranslateColors() {
    // A run-time lookup lets the tests link even when the symbol is not defined.
    return reinterpret_cast<TranslateColorsFn>(dlsym(RTLD_DEFAULT, "TranslateColors"));
}

bool TranslateWithLibrary(const std::vector<uint8_t>& image, const std::vector<Pixel>& rgb8,
                          uint32_t outputType, std::vector<Pixel>* out) {
    const TranslateColorsFn translate = LibraryTranslateColors();
    if (translate == nullptr) {
        return false;
    }
    ColorTransform* transform = CopyColorTransformMToH(image.data());
    if (transform == nullptr) {
        return false;
    }
    // At most 4800 colours a call, so that the transform's own row buffer serves.
    constexpr size_t kBatch = 4800;
    std::vector<COLOR> in(rgb8.size());
    std::vector<COLOR> result(rgb8.size());
    for (size_t i = 0; i < rgb8.size(); ++i) {
        for (size_t c = 0; c < 3; ++c) {
            // Widens bytes to the full 16-bit range: 128 becomes 32896 and 255 becomes 65535.
            in[i].channel[c] = static_cast<uint16_t>(rgb8[i][c] * 257);
        }
        in[i].channel[3] = 0;
    }
    bool ok = true;
    // 10000 colours go as 4800, 4800 and 400; the first failing call ends the loop.
    for (size_t at = 0; at < rgb8.size() && ok; at += kBatch) {
        const size_t n = std::min(kBatch, rgb8.size() - at);
        ok = translate(transform, in.data() + at, static_cast<uint32_t>(n), COLOR_RGB,
                       result.data() + at, outputType) == 1;
    }
    FreeColorTransform(transform);
    // After a failed translation the output holds zero pixels, one per input; the early returns
    // above leave it untouched.
    out->assign(rgb8.size(), Pixel{0, 0, 0, 0});
    const size_t channels = outputType == COLOR_CMYK ? 4 : 3;
    // Dividing by 257 undoes the widening, so 32896 gives 128; values in between round down. With
    // three channels the fourth stays 0.
    for (size_t i = 0; i < rgb8.size() && ok; ++i) {
        for (size_t c = 0; c < channels; ++c) {
            (*out)[i][c] = static_cast<uint16_t>(result[i].channel[c] / 257);
        }
    }
    return ok;
}

}  // namespace vtools
