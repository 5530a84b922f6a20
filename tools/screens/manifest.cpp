// A matrix set as a directory of four PGM files and a JSON manifest.
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "file_reader.h"
#include "threshold_matrix.h"

namespace veldrina::screens {

namespace {
// Both tables are indexed like MatrixSet::planes, so their order fixes which plane goes with which
// colorant and file.
constexpr const char* kColorantNames[4] = {"C", "M", "Y", "K"};
constexpr const char* kPlaneFiles[4] = {"c.pgm", "m.pgm", "y.pgm", "k.pgm"};

// An absent optional key gives the fallback, but a key that is present with a bad value throws
// even when it is optional.
uint32_t ReadUnsigned(const nlohmann::json& object, const char* key, const std::string& where,
                      bool required, uint32_t fallback) {
    if (!object.contains(key)) {
        if (required)
            throw std::runtime_error(where + ": '" + key + "' is missing");
        return fallback;
    }
    const nlohmann::json& value = object[key];
    // The type test runs first because get on a string would throw the JSON library's own
    // exception. Reading as 64-bit lets -1 and 4294967296 be refused here; a direct 32-bit read
    // would wrap them to 4294967295 and 0.
    if (!value.is_number_integer() || value.get<int64_t>() < 0 ||
        value.get<int64_t>() > int64_t{UINT32_MAX}) {
        throw std::runtime_error(where + ": '" + key + "' must be an unsigned 32-bit integer");
    }
    return value.get<uint32_t>();
}
}  // namespace

// Validation comes before anything touches the disk, so a set that fails it leaves no directory or
// files behind. The manifest is written after the four planes it names.
std::filesystem::path WriteMatrixSet(const std::filesystem::path& dir, const MatrixSet& set) {
    ValidateMatrixSet(set);
    std::filesystem::create_directories(dir);
    nlohmann::json manifest;
    manifest["kind"] = set.kind;
    manifest["polarity"] = set.polarity;
    manifest["planes"] = nlohmann::json::array();
    for (size_t p = 0; p < 4; ++p) {
        WritePgm(dir / kPlaneFiles[p], set.planes[p]);
        // The file name is stored without dir, and ReadMatrixSet resolves it against the
        // manifest's folder, so the whole directory can be moved.
        manifest["planes"].push_back({{"colorant", kColorantNames[p]},
                                      {"file", kPlaneFiles[p]},
                                      {"xStart", set.xStart[p]},
                                      {"yStart", set.yStart[p]}});
    }
    const std::filesystem::path path = dir / "manifest.json";
    std::ofstream file(path);
    file << manifest.dump(2) << '\n';
    // A failed open ends up here too, since writing to a stream that did not open leaves it in a
    // failed state.
    if (!file)
        throw std::runtime_error(path.string() + ": cannot write");
    return path;
}

MatrixSet ReadMatrixSet(const std::filesystem::path& manifestPath) {
    const std::string name = manifestPath.string();
    std::vector<uint8_t> bytes;
    std::string error;
    if (!tools::ReadFileBytes(name, tools::kManifestFile, &bytes, &error))
        throw std::runtime_error(error);
    nlohmann::json manifest;
    try {
        manifest = nlohmann::json::parse(bytes.begin(), bytes.end());
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error(name + ": not valid JSON: " + e.what());
    }
    // Needed before the value() call below, which throws a type error on JSON that parses but is
    // not an object, such as [1, 2].
    if (!manifest.is_object())
        throw std::runtime_error(name + ": the manifest is not an object");

    MatrixSet set;
    if (manifest.contains("kind") && !manifest["kind"].is_string())
        throw std::runtime_error(name + ": 'kind' must be a string");
    set.kind = manifest.value("kind", std::string("custom"));
    // The key is required, so the fallback of 1 is not used. The limit to 0 or 1 is left to
    // ValidateMatrixSet.
    set.polarity = ReadUnsigned(manifest, "polarity", name, true, 1);
    if (!manifest.contains("planes") || !manifest["planes"].is_array() ||
        manifest["planes"].size() != 4) {
        throw std::runtime_error(name + ": 'planes' must be an array of four (C, M, Y, K)");
    }
    for (size_t p = 0; p < 4; ++p) {
        const nlohmann::json& plane = manifest["planes"][p];
        const std::string where = name + ": plane " + kColorantNames[p];
        if (!plane.is_object() || !plane.contains("file") || !plane["file"].is_string()) {
            throw std::runtime_error(where + " needs a 'file' string");
        }
        // The label is optional and does not reorder anything: planes are taken by position, and a
        // manifest that lists K first with its label is refused instead of being loaded as C.
        if (plane.contains("colorant") && plane["colorant"] != kColorantNames[p]) {
            throw std::runtime_error(where + " is labelled '" + plane["colorant"].dump() +
                                     "'; the order is C, M, Y, K");
        }
        // An absolute path is used as it stands. With a manifest at sets/a/manifest.json, the name
        // c.pgm becomes sets/a/c.pgm whatever the working directory is.
        std::filesystem::path file = plane["file"].get<std::string>();
        if (file.is_relative())
            file = manifestPath.parent_path() / file;
        set.planes[p] = ReadPgm(file);
        set.xStart[p] = ReadUnsigned(plane, "xStart", where, false, 0);
        set.yStart[p] = ReadUnsigned(plane, "yStart", where, false, 0);
    }
    // Start offsets and polarity can only be judged once the planes are loaded; the rethrow puts
    // the manifest's name in front of the message.
    try {
        ValidateMatrixSet(set);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(name + ": " + e.what());
    }
    return set;
}

}  // namespace veldrina::screens
