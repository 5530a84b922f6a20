// The built-in sets, all deterministic.
#include <filesystem>
#include <stdexcept>

#include "threshold_matrix.h"

namespace veldrina::screens {

namespace {
// One seed per ink: four unrelated blue-noise patterns, so the planes do not line up.
constexpr uint32_t kBlueNoiseSeeds[4] = {0x5EED0C01u, 0x5EED0D02u, 0x5EED0E03u, 0x5EED0F04u};
// Cell vectors (a, b) of the clustered screens: C 15.9, M 74.1, Y 0, K 45 degrees, periods
// 7.3, 7.3, 7 and 7.1 pixels.
constexpr int32_t kClusterVectors[4][2] = {{7, 2}, {2, 7}, {7, 0}, {5, 5}};
constexpr uint32_t kClusterMinSide = 48;
}  // namespace

MatrixSet MakeBayerSet(uint32_t size) {
    MatrixSet set;
    set.kind = size == 16 ? "bayer" : "bayer" + std::to_string(size);
    const ThresholdMatrix m = MakeBayer(size);
    for (auto& plane : set.planes)
        plane = m;  // ordered dither prints dot on dot
    return set;
}

MatrixSet MakeBlueNoiseSet(uint32_t size) {
    MatrixSet set;
    set.kind = "bluenoise";
    for (size_t p = 0; p < 4; ++p)
        set.planes[p] = MakeBlueNoise(size, kBlueNoiseSeeds[p]);
    return set;
}

MatrixSet MakeClusterSet() {
    MatrixSet set;
    set.kind = "cluster";
    for (size_t p = 0; p < 4; ++p) {
        set.planes[p] =
            MakeClusteredDot(kClusterVectors[p][0], kClusterVectors[p][1], kClusterMinSide);
    }
    return set;
}

MatrixSet MakeNamedSet(const std::string& name) {
    if (name == "bayer" || name == "bayer16")
        return MakeBayerSet(16);
    if (name == "bayer8")
        return MakeBayerSet(8);
    if (name == "bluenoise")
        return MakeBlueNoiseSet();
    if (name == "cluster")
        return MakeClusterSet();
    throw std::runtime_error("unknown screen '" + name +
                             "' (bayer, bayer8, bluenoise, cluster, or a manifest file)");
}

MatrixSet LoadMatrixSet(const std::string& nameOrPath) {
    if (nameOrPath == "bayer" || nameOrPath == "bayer8" || nameOrPath == "bayer16" ||
        nameOrPath == "bluenoise" || nameOrPath == "cluster") {
        return MakeNamedSet(nameOrPath);
    }
    namespace fs = std::filesystem;
    if (!fs::exists(nameOrPath)) {
        throw std::runtime_error("screen '" + nameOrPath +
                                 "' is neither bayer, bayer8, bluenoise, cluster nor a manifest "
                                 "file");
    }
    if (fs::is_directory(nameOrPath))
        return ReadMatrixSet(fs::path(nameOrPath) / "manifest.json");
    return ReadMatrixSet(nameOrPath);
}

}  // namespace veldrina::screens
