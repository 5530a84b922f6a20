/*
 * Opens the profile from memory, rejects what is not a CMYK, CMY or RGB output profile, and builds
 * one Little CMS transform from its device values to sRGB. Sixteen single-pixel conversions then
 * fill the table, one for each on/off combination of the inks. The table is written only after
 * every check has passed, so a failure leaves it as it was.
 */
#include "profile_inks.h"

#include <lcms2.h>

#include <algorithm>

#include "printer_model.h"

namespace veldrina::tools {

bool InkTableOfProfile(const std::vector<uint8_t>& bytes, InkTable* table, std::string* error) {
    cmsHPROFILE printer = cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
    if (printer == nullptr) {
        *error = "not an ICC profile";
        return false;
    }
    const cmsColorSpaceSignature space = cmsGetColorSpace(printer);
    const bool cmyk = space == cmsSigCmykData;
    const bool inks = cmyk || space == cmsSigCmyData || space == cmsSigRgbData;
    if (cmsGetDeviceClass(printer) != cmsSigOutputClass || !inks) {
        cmsCloseProfile(printer);
        *error = "only a printer profile of CMYK, CMY or RGB describes its dots";
        return false;
    }
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    // Without optimization Little CMS does not resample the profile into a coarser grid of its
    // own, which could shift the solid inks.
    cmsHTRANSFORM toSrgb = cmsCreateTransform(printer,
                                              cmyk                     ? TYPE_CMYK_16
                                              : space == cmsSigCmyData ? TYPE_CMY_16
                                                                       : TYPE_RGB_16,
                                              srgb, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                              cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    // The transform outlives its profiles, so closing both before the null test covers the failure
    // path too.
    cmsCloseProfile(srgb);
    cmsCloseProfile(printer);
    if (toSrgb == nullptr) {
        *error = "Little CMS cannot read the profile's AToB table";
        return false;
    }
    for (size_t combo = 0; combo < table->size(); ++combo) {
        const bool black = (combo >> 3) & 1;
        uint16_t device[4] = {0, 0, 0, 0};
        for (size_t p = 0; p < 3; ++p) {
            // Without a K channel, combinations 8 to 15 all become the same colour: combination 9
            // (cyan and black) on an RGB printer gives device 0, 0, 0.
            const bool on = ((combo >> p) & 1) || (black && !cmyk);
            // Ink spaces count 65535 as full ink; an RGB printer's channel is the light left.
            device[p] = space == cmsSigRgbData ? (on ? 0 : 65535) : (on ? 65535 : 0);
        }
        device[3] = cmyk && black ? 65535 : 0;
        double rgb[3] = {0, 0, 0};
        cmsDoTransform(toSrgb, device, rgb, 1);
        for (size_t c = 0; c < 3; ++c)
            (*table)[combo][c] = SrgbToLinear(std::clamp(rgb[c], 0.0, 1.0));
    }
    cmsDeleteTransform(toSrgb);
    return true;
}

}  // namespace veldrina::tools
