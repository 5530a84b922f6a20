/*
 * Turns the command's choice of colour source into the bytes of a transform image, and such bytes
 * into a live library object. A transform file takes precedence over a printer profile, and the
 * built-in model serves when neither is named. Images read from a file are checked on loading,
 * while built ones are first checked here when the library object is made. Failures leave as
 * std::runtime_error with text meant for the user.
 */
#include "transform_source.h"

#include <stdexcept>

#include "file_reader.h"
#include "transform_check.h"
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

// Assembles the value byte by byte, so neither host byte order nor alignment matters: bytes 34 12
// 00 00 (hex) give 0x1234. Each byte is widened to unsigned before its shift, which keeps a top
// byte of 0x80 or more out of the sign bit of an int. The caller must ensure that at + 3 lies
// inside the vector.
uint32_t Load32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
           uint32_t{b[at + 3]} << 24;
}

void Store32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

void CheckTransformUsable(const std::vector<uint8_t>& image) {
    const tools::TransformDiagnosis diagnosis = tools::DiagnoseTransform(image);
    if (!diagnosis.isTransform) {
        throw std::runtime_error("not a transform file: " + diagnosis.notTransform);
    }
    if (diagnosis.Usable()) {
        return;
    }
    std::string text = "the library cannot use this transform (veldrina inspect tells more):";
    for (const tools::TransformFinding& finding : diagnosis.findings) {
        // Findings of lesser severity are left out, so the message holds only the faults.
        if (finding.severity == tools::TransformFinding::Severity::kFault) {
            text += "\n  " + finding.text;
        }
    }
    throw std::runtime_error(text);
}

void SetEngine(std::vector<uint8_t>& image, tools::Engine engine) {
    CheckTransformUsable(image);  // the link records lie inside the image
    if (engine == tools::Engine::kB) {
        const uint32_t links = Load32(image, kLinkCountOffset);
        for (uint32_t k = 0; k < links; ++k) {
            // Widening k first makes the multiplication run in size_t rather than 32 bits. Link 2,
            // for example, starts two whole records past the table's start.
            const size_t record = kLinkTableOffset + size_t{k} * kLinkRecordSize;
            // One link without a cache is enough to refuse engine B. The throw comes before the
            // flag is stored, so the caller's image is left unchanged.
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
        if (!tools::ReadFileBytes(choice.transformFile, tools::kTransformFile, &image, &error)) {
            throw std::runtime_error(error);  // it names the file
        }
        // The messages from these checks don't name the file, so the handler puts its path in
        // front.
        try {
            CheckTransformUsable(image);
            // With no engine chosen, the file's own flag stays as it is.
            if (choice.engine) {
                SetEngine(image, *choice.engine);
                // The flag has just changed, so the image is diagnosed again with the engine it
                // will run with.
                CheckTransformUsable(image);
            }
        } catch (const std::runtime_error& e) {
            throw std::runtime_error(choice.transformFile + ": " + e.what());
        }
        *description = "transform file " + choice.transformFile;
        return image;
    }
    // The default of A applies only to images built below.
    const tools::Engine engine = choice.engine.value_or(tools::Engine::kA);
    if (!choice.printerProfile.empty()) {
        tools::BuildOptions options;
        if (!tools::ReadFileBytes(choice.printerProfile, tools::kProfileFile,
                                  &options.printerProfile, &error)) {
            throw std::runtime_error(error);  // it names the file
        }
        options.engine = engine;
        std::string source = "sRGB";
        // A missing or unreadable embedded profile is not an error: the build goes on and the
        // description says sRGB.
        if (!choice.inputFile.empty() &&
            tools::ReadEmbeddedProfile(choice.inputFile, &options.sourceProfile, &error)) {
            source = "the input's embedded profile";
        } else {
            // Drops whatever a failed read may have left, so the build never sees a partial
            // profile.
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
    // The library call below receives a bare pointer with no length, so the bytes must be checked
    // first.
    CheckTransformUsable(image);
    TransformPtr transform(CopyColorTransformMToH(image.data()));
    if (!transform) {
        throw std::runtime_error(
            "the library refused the transform image (CopyColorTransformMToH "
            "returned null)");
    }
    return transform;
}

}  // namespace veldrina::cli
