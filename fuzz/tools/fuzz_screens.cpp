// Matrix manifests with their PGM files: the input is the manifest and the files c.pgm, m.pgm,
// y.pgm and k.pgm beside it, separated by kPartSeparator. ReadMatrixSet must either refuse with
// std::runtime_error or return a set the library takes as it stands.
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "manifest_input.h"
#include "scratch_dir.h"
#include "threshold_matrix.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static constexpr const char* kNames[5] = {"manifest.json", "c.pgm", "m.pgm", "y.pgm", "k.pgm"};
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    size_t at = 0;
    for (const char* name : kNames) {
        const size_t end = std::min(input.find(vfuzz::kPartSeparator, at), input.size());
        vfuzz::WriteScratch(name, data + at, end - at);
        at = std::min(end + vfuzz::kPartSeparator.size(), input.size());
    }
    veldrina::screens::MatrixSet set;
    try {
        set = veldrina::screens::ReadMatrixSet(vfuzz::ScratchDir() / kNames[0]);
    } catch (const std::runtime_error&) {
        return 0;
    }
    const ThresholdMatrixSet library = veldrina::screens::ToLibrarySet(set);
    for (const ThresholdPlane& plane : library.planes) {
        // What the library validates, and what its screening reads: every cell of the tile.
        if (plane.xStart >= plane.width || plane.yStart >= plane.height ||
            plane.stride < static_cast<int32_t>(plane.width)) {
            std::fprintf(stderr, "fuzz_screens: a set the library refuses was read\n");
            std::abort();
        }
        uint32_t sum = 0;
        for (uint32_t y = 0; y < plane.height; ++y) {
            for (uint32_t x = 0; x < plane.width; ++x) {
                sum += plane.base[size_t{y} * static_cast<uint32_t>(plane.stride) + x];
            }
        }
        if (sum == UINT32_MAX) {
            std::abort();  // never: keeps the reads above from being optimised away
        }
    }
    return 0;
}
