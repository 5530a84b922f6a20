// PNG and JPEG files through the veldrina command's image reader: it must read the input or
// refuse it with std::runtime_error. The embedded profile is looked for as render --profile
// does: found, or refused with a reason.
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "image_io.h"
#include "scratch_dir.h"
#include "transform_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto path = vfuzz::WriteScratch("input", data, size);
    std::vector<uint8_t> profile;
    std::string error;
    const bool found = veldrina::tools::ReadEmbeddedProfile(path.string(), &profile, &error);
    if (found == profile.empty() || found != error.empty()) {
        std::fprintf(stderr, "fuzz_image: profile found %d, %zu bytes, error '%s'\n", found,
                     profile.size(), error.c_str());
        std::abort();
    }
    try {
        const veldrina::cli::RgbImage image = veldrina::cli::ReadImage(path);
        if (image.pixels.size() != size_t{image.width} * image.height * 3) {
            std::fprintf(stderr, "fuzz_image: %u x %u pixels in %zu bytes\n", image.width,
                         image.height, image.pixels.size());
            std::abort();
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
