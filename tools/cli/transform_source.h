// Where the `veldrina` command gets its transform: a transform file, a printer profile, or the
// built-in printer model; and the checks it makes before handing an image to the library.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "transform_builder.h"
#include "veldrina/veldrina.h"

namespace veldrina::cli {

struct TransformDeleter {
    void operator()(ColorTransform* t) const { FreeColorTransform(t); }
};
using TransformPtr = std::unique_ptr<ColorTransform, TransformDeleter>;

struct TransformChoice {
    std::string transformFile;            // --transform
    std::string printerProfile;           // --profile
    std::string inputFile;                // its embedded profile, if any, is the source
    std::optional<tools::Engine> engine;  // --engine
};

// The image bytes for the choice; throws std::runtime_error naming the fault.
std::vector<uint8_t> LoadTransformImage(const TransformChoice& choice, std::string* description);

// Throws std::runtime_error when the bytes are not a transform file, or when the library could
// not convert RGB to CMYK through them (tools::DiagnoseTransform): the message lists every fault.
// A file that fails here is refused before anything is rendered or written.
void CheckTransformUsable(const std::vector<uint8_t>& image);

// Sets the image's engine flag; engine B needs every link to carry a result cache.
void SetEngine(std::vector<uint8_t>& image, tools::Engine engine);

// Checks the image and hands it to CopyColorTransformMToH; throws when either refuses.
TransformPtr MakeTransform(const std::vector<uint8_t>& image);

}  // namespace veldrina::cli
