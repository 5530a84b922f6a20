/*
 * Opens ICC profiles from memory, works out the space a printer profile or device link delivers,
 * and converts 16-bit RGB pixels through a Little CMS transform. PrinterSpace inspects one profile
 * in a short-lived context; Create opens two, checks them, builds the transform and closes both,
 * so a finished object holds just the context and the transform. Error text goes from the Little
 * CMS handler into the context's message and from there into the caller's string. Convert16 then
 * runs that one transform over ranges handed out by ParallelFor, with separate buffers for each
 * range.
 */
#include "icc_transform.h"

#include <lcms2.h>

#include "image_format.h"
#include "parallel_for.h"

namespace veldrina::tools {
namespace {

// Little CMS reports its errors through a per-context handler; the context's user data is the
// string that receives the last message.
void CaptureError(cmsContext context, cmsUInt32Number, const char* text) {
    auto* message = static_cast<std::string*>(cmsGetContextUserData(context));
    if (message != nullptr) {
        *message = text;
    }
}

// Must stay where it was constructed: the handle keeps the address of message as its user data,
// and a copy would delete the same handle a second time.
struct Context {
    std::string message;
    cmsContext handle = nullptr;

    Context() {
        handle = cmsCreateContext(nullptr, &message);
        if (handle != nullptr) {
            // Installed before a profile is opened in the context, so that a failed open already
            // leaves its reason in message.
            cmsSetLogErrorHandlerTHR(handle, CaptureError);
        }
    }
    ~Context() {
        if (handle != nullptr) {
            cmsDeleteContext(handle);
        }
    }
};

// The caller owns the returned handle and closes it; null means that the bytes did not open as a
// profile.
cmsHPROFILE Open(cmsContext context, const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) {
        return cmsCreate_sRGBProfileTHR(context);
    }
    return cmsOpenProfileFromMemTHR(context, bytes.data(),
                                    static_cast<cmsUInt32Number>(bytes.size()));
}

// The profile's data space, or its PCS field (a device link's output space).
uint32_t SpaceOf(cmsHPROFILE profile, bool pcs) {
    // A printer profile's PCS is normally Lab or XYZ, which would give 0 here, so pcs is set for
    // device links alone.
    switch (pcs ? cmsGetPCS(profile) : cmsGetColorSpace(profile)) {
        case cmsSigRgbData:
            return kSpaceRgb;
        case cmsSigCmyData:
            return kSpaceCmy;
        case cmsSigCmykData:
            return kSpaceCmyk;
        default:
            return 0;
    }
}

void SetError(std::string* error, const std::string& text) {
    if (error != nullptr) {
        *error = text;
    }
}

}  // namespace

// The destructor body runs before the members are destroyed, so the transform is deleted while the
// context it was created in still exists.
struct IccTransform::State {
    Context context;
    cmsHTRANSFORM transform = nullptr;
    ~State() {
        if (transform != nullptr) {
            cmsDeleteTransform(transform);
        }
    }
};

namespace {

// PrinterSpaceOf deals with links and output profiles before it asks for a name, so the default
// covers just the remaining signatures.
std::string ClassName(cmsProfileClassSignature c) {
    switch (c) {
        case cmsSigDisplayClass:
            return "a display profile";
        case cmsSigInputClass:
            return "an input (scanner or camera) profile";
        case cmsSigColorSpaceClass:
            return "a colour-space profile";
        case cmsSigAbstractClass:
            return "an abstract profile";
        case cmsSigNamedColorClass:
            return "a named-colour profile";
        default:
            return "not a printer profile";
    }
}

// The printer space of an open profile, or 0 with the reason.
uint32_t PrinterSpaceOf(cmsHPROFILE profile, std::string* problem) {
    const cmsProfileClassSignature deviceClass = cmsGetDeviceClass(profile);
    if (deviceClass == cmsSigLinkClass) {
        // A device link keeps its output space where other profiles keep the PCS.
        const uint32_t out = SpaceOf(profile, true);
        // An RGB to RGB link is turned down here, although an output profile for an RGB printer is
        // accepted below.
        if (SpaceOf(profile, false) != kSpaceRgb || (out != kSpaceCmyk && out != kSpaceCmy)) {
            *problem = "the device link does not convert RGB into CMYK or CMY";
            return 0;
        }
        return out;
    }
    // The class is tested before the space; otherwise an RGB display profile would pass for an RGB
    // printer.
    if (deviceClass != cmsSigOutputClass) {
        *problem = "the printer profile is " + ClassName(deviceClass) +
                   ", not a printer (output) profile; give a printer profile or a device link "
                   "from RGB to CMYK or CMY";
        return 0;
    }
    const uint32_t space = SpaceOf(profile, false);
    if (space == 0) {
        *problem = "the printer profile is neither RGB, CMY nor CMYK";
    }
    return space;
}

}  // namespace

uint32_t PrinterSpace(const std::vector<uint8_t>& bytes, std::string* error) {
    Context context;
    // Empty bytes open as the built-in sRGB, which is a display profile, so they end in the "not a
    // printer (output) profile" message.
    cmsHPROFILE profile = Open(context.handle, bytes);
    if (profile == nullptr) {
        SetError(error, "not an ICC profile: " + context.message);
        return 0;
    }
    std::string problem;
    const uint32_t space = PrinterSpaceOf(profile, &problem);
    // The profile lives in the local context, so it is closed before that context is deleted on
    // return.
    cmsCloseProfile(profile);
    if (space == 0) {
        SetError(error, problem);
    }
    return space;
}

std::unique_ptr<IccTransform> IccTransform::Create(const std::vector<uint8_t>& source,
                                                   const std::vector<uint8_t>& destination,
                                                   uint32_t intent, std::string* error) {
    // Plain new, because the private constructor is out of reach of make_unique. Every early
    // return below frees the state through this pointer.
    std::unique_ptr<IccTransform> result(new IccTransform);
    result->state_ = std::make_unique<State>();
    cmsContext context = result->state_->context.handle;
    if (context == nullptr) {
        SetError(error, "Little CMS could not create a context");
        return nullptr;
    }
    cmsHPROFILE in = Open(context, source);
    if (in == nullptr) {
        SetError(error,
                 "the source profile is not an ICC profile: " + result->state_->context.message);
        return nullptr;
    }
    cmsHPROFILE out = Open(context, destination);
    if (out == nullptr) {
        cmsCloseProfile(in);
        SetError(error,
                 "the printer profile is not an ICC profile: " + result->state_->context.message);
        return nullptr;
    }
    const bool link = !destination.empty() && cmsGetDeviceClass(out) == cmsSigLinkClass;
    std::string problem;
    uint32_t outSpace = 0;
    if (link) {
        // A link converts alone: the source profile still has to open, but its space is not
        // examined.
        outSpace = PrinterSpaceOf(out, &problem);
    } else if (SpaceOf(in, false) != kSpaceRgb) {
        problem = "the source profile is not an RGB profile";
    } else if ((outSpace = SpaceOf(out, false)) == 0) {
        problem = "the printer profile is neither RGB, CMY nor CMYK";
    }
    cmsUInt32Number outFormat = outSpace == kSpaceCmyk  ? TYPE_CMYK_16
                                : outSpace == kSpaceCmy ? TYPE_CMY_16
                                                        : TYPE_RGB_16;
    if (problem.empty()) {
        constexpr cmsUInt32Number kFlags = cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE;
        result->state_->transform =
            link ? cmsCreateTransformTHR(context, out, TYPE_RGB_16, nullptr, outFormat, intent,
                                         kFlags)
                 : cmsCreateTransformTHR(context, in, TYPE_RGB_16, out, outFormat, intent, kFlags);
        if (result->state_->transform == nullptr) {
            problem = "Little CMS cannot convert between the profiles with this intent: " +
                      result->state_->context.message;
        }
    }
    // A Little CMS transform does not need its profiles once it has been created, so both are
    // closed on success and failure alike.
    cmsCloseProfile(in);
    cmsCloseProfile(out);
    if (!problem.empty()) {
        SetError(error, problem);
        return nullptr;
    }
    result->outputSpace_ = outSpace;
    result->outputChannels_ = outSpace == kSpaceCmyk ? 4 : 3;
    return result;
}

IccTransform::~IccTransform() = default;

Pixel IccTransform::Convert16(const Pixel& rgb) const {
    uint16_t out[4] = {0, 0, 0, 0};
    Convert16(rgb.data(), out, 1);
    return {out[0], out[1], out[2], out[3]};
}

void IccTransform::Convert16(const uint16_t* rgb, uint16_t* out, size_t count) const {
    // Pixels are 4 words apart on both sides; the output is padded with 0. Without its cache a
    // Little CMS transform may run on several threads at once.
    const size_t channels = static_cast<size_t>(outputChannels_);
    ParallelFor(count, [&](size_t begin, size_t end) {
        const size_t n = end - begin;
        // TYPE_RGB_16 and the output formats are tightly packed, while the caller's pixels are 4
        // words apart, hence the copies. With begin 10 and i 2, words 48 to 50 are read and words
        // 48 to 51 written; input word 51 is ignored.
        std::vector<uint16_t> in(n * 3);
        std::vector<uint16_t> packed(n * channels);
        for (size_t i = 0; i < n; ++i) {
            for (size_t c = 0; c < 3; ++c) {
                in[3 * i + c] = rgb[4 * (begin + i) + c];
            }
        }
        // The count is in pixels, not words or bytes.
        cmsDoTransform(state_->transform, in.data(), packed.data(),
                       static_cast<cmsUInt32Number>(n));
        for (size_t i = 0; i < n; ++i) {
            for (size_t c = 0; c < 4; ++c) {
                out[4 * (begin + i) + c] = c < channels ? packed[i * channels + c] : 0;
            }
        }
    });
}

}  // namespace veldrina::tools
