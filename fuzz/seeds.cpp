#include "seeds.h"

#include <algorithm>
#include <iterator>

#include "fuzz_input.h"

namespace vfuzz {
namespace {

// The choices DrawImage makes first: the image's shape (0 raw, 1 odd kinds, 3 well formed) and
// its link count.
void ImagePrefix(Output& out, uint32_t shape, uint32_t links) {
    out.Below(16, shape);
    if (links == 0) {
        out.OneIn(8, true);
    } else {
        out.OneIn(8, false);
        out.Below(4, links - 1);
    }
}

}  // namespace

std::vector<std::vector<uint8_t>> MakeSeeds(std::string_view target) {
    std::vector<std::vector<uint8_t>> seeds;
    // The seeds are laid out for the harnesses that begin by drawing a transform image; other
    // targets (another list's) start from their kept corpus alone.
    static constexpr std::string_view kImageTargets[] = {
        "fuzz_pipeline", "fuzz_transform", "fuzz_binary", "fuzz_scaling", "fuzz_stretch"};
    if (std::find(std::begin(kImageTargets), std::end(kImageTargets), target) ==
        std::end(kImageTargets)) {
        return seeds;
    }
    const bool transform = target == "fuzz_transform";
    uint32_t index = 0;
    for (uint32_t shape : {3u, 1u, 0u}) {
        for (uint32_t links = 0; links <= 4; ++links) {
            for (uint32_t variant = 0; variant < 3; ++variant, ++index) {
                Output out;
                if (transform) {
                    out.OneIn(32, false);  // not a tiny image
                    out.OneIn(8, false);   // a drawn image, not the raw input
                }
                ImagePrefix(out, shape, links);
                out.Noise(index, 256 + 128 * variant);
                seeds.push_back(out.bytes);
            }
        }
    }
    if (transform) {
        // The raw path: an image that is the input itself, header fields included.
        for (uint32_t variant = 0; variant < 2; ++variant, ++index) {
            Output out;
            out.OneIn(32, false);
            out.OneIn(8, true);
            out.Noise(index, 2700);
            seeds.push_back(out.bytes);
        }
    }
    return seeds;
}

}  // namespace vfuzz
