#include "transform_source.h"

#include <stdexcept>

#include "veldrina/transform_image.h"

namespace veldrina::cli {

namespace {

// Offsets and sizes of the transform image (little-endian), from the library's own header.
constexpr size_t kTotalSizeOffset = VELDRINA_IMAGE_TOTAL_SIZE;
constexpr size_t kLinkCountOffset = VELDRINA_IMAGE_LINK_COUNT;
constexpr size_t kEngineFlagOffset = VELDRINA_IMAGE_ENGINE_FLAG;
constexpr size_t kLinkTableOffset = VELDRINA_IMAGE_LINK_TABLE;
constexpr size_t kLinkRecordSize = VELDRINA_LINK_RECORD_SIZE;
constexpr size_t kLinkLutSizeOffset = VELDRINA_LINK_LUT_SIZE;
constexpr size_t kLinkCacheSizeOffset = VELDRINA_LINK_CACHE_BLOCK_SIZE;
constexpr uint64_t kScratchBytes = VELDRINA_SCRATCH_AREA_BYTES;

uint32_t Load32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
           uint32_t{b[at + 3]} << 24;
}

void Store32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

void CheckTransformLayout(const std::vector<uint8_t>& image) {
    if (image.size() < kLinkTableOffset) {
        throw std::runtime_error("the transform image is " + std::to_string(image.size()) +
                                 " bytes, shorter than its " + std::to_string(kLinkTableOffset) +
                                 "-byte header and tables");
    }
    const uint64_t total = Load32(image, kTotalSizeOffset);
    if (total > image.size()) {
        throw std::runtime_error("the transform image says it is " + std::to_string(total) +
                                 " bytes long but holds " + std::to_string(image.size()));
    }
    const uint64_t links = Load32(image, kLinkCountOffset);
    if (kLinkTableOffset + links * kLinkRecordSize > total) {
        throw std::runtime_error("the transform image's " + std::to_string(links) +
                                 " link records do not fit in its " + std::to_string(total) +
                                 " bytes");
    }
    uint64_t variable = 0;
    for (uint64_t k = 0; k < links; ++k) {
        const size_t record = kLinkTableOffset + size_t(k) * kLinkRecordSize;
        variable += Load32(image, record + kLinkLutSizeOffset);
        variable += Load32(image, record + kLinkCacheSizeOffset);
    }
    const uint64_t needed = kLinkTableOffset + links * kLinkRecordSize + variable + kScratchBytes;
    if (needed > total) {
        throw std::runtime_error("the transform image needs " + std::to_string(needed) +
                                 " bytes for its links, grid tables, caches and scratch areas "
                                 "but its totalSize is " +
                                 std::to_string(total));
    }
}

void SetEngine(std::vector<uint8_t>& image, tools::Engine engine) {
    CheckTransformLayout(image);
    if (engine == tools::Engine::kB) {
        const uint32_t links = Load32(image, kLinkCountOffset);
        for (uint32_t k = 0; k < links; ++k) {
            const size_t record = kLinkTableOffset + size_t{k} * kLinkRecordSize;
            if (Load32(image, record + kLinkCacheSizeOffset) == 0) {
                throw std::runtime_error("link " + std::to_string(k) +
                                         " of this transform has no result cache, which engine B "
                                         "needs; build the transform with --engine b");
            }
        }
    }
    Store32(image, kEngineFlagOffset, engine == tools::Engine::kB ? 1 : 0);
}

std::vector<uint8_t> LoadTransformImage(const TransformChoice& choice, std::string* description) {
    std::vector<uint8_t> image;
    std::string error;
    if (!choice.transformFile.empty()) {
        if (!tools::ReadTransformFile(choice.transformFile, &image, &error)) {
            throw std::runtime_error(error);  // it names the file
        }
        try {
            CheckTransformLayout(image);
            if (choice.engine)
                SetEngine(image, *choice.engine);
        } catch (const std::runtime_error& e) {
            throw std::runtime_error(choice.transformFile + ": " + e.what());
        }
        *description = "transform file " + choice.transformFile;
        return image;
    }
    const tools::Engine engine = choice.engine.value_or(tools::Engine::kA);
    if (!choice.printerProfile.empty()) {
        tools::BuildOptions options;
        if (!tools::ReadFileBytes(choice.printerProfile, &options.printerProfile, &error)) {
            throw std::runtime_error(choice.printerProfile + ": " + error);
        }
        options.engine = engine;
        std::string source = "sRGB";
        std::vector<uint8_t> inputBytes;
        if (!choice.inputFile.empty() &&
            tools::ReadFileBytes(choice.inputFile, &inputBytes, &error) &&
            tools::ExtractEmbeddedProfile(inputBytes, &options.sourceProfile, &error)) {
            source = "the input's embedded profile";
        } else {
            options.sourceProfile.clear();
        }
        if (!tools::BuildTransformImage(options, &image, &error)) {
            throw std::runtime_error(choice.printerProfile +
                                     ": cannot build a transform: " + error);
        }
        *description = "printer profile " + choice.printerProfile + " from " + source;
        return image;
    }
    image = tools::BuildDefaultTransformImage(engine, 17);
    if (image.empty())
        throw std::runtime_error("the built-in transform could not be built");
    *description =
        std::string("built-in printer model, engine ") + (engine == tools::Engine::kB ? "B" : "A");
    return image;
}

TransformPtr MakeTransform(const std::vector<uint8_t>& image) {
    CheckTransformLayout(image);
    TransformPtr transform(CopyColorTransformMToH(image.data()));
    if (!transform) {
        throw std::runtime_error(
            "the library refused the transform image (CopyColorTransformMToH "
            "returned null)");
    }
    return transform;
}

}  // namespace veldrina::cli
