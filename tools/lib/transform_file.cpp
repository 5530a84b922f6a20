// Transform files hold exactly the image bytes, so a driver can hand a loaded file to
// CopyColorTransformMToH as it stands.
#include <cerrno>
#include <cstring>
#include <fstream>

#include "file_reader.h"
#include "image_format.h"
#include "transform_builder.h"

namespace veldrina::tools {
namespace {

// The text is dropped when error is null, so the functions below signal failure through their
// return value in either case.
void SetError(std::string* error, const std::string& text) {
    if (error != nullptr) {
        *error = text;
    }
}

}  // namespace

// Returns true only when the byte count of the file equals the totalSize its own header states. A
// file that fails either check here leaves image empty, so a caller cannot go on with a partial
// one.
bool ReadTransformFile(const std::string& path, std::vector<uint8_t>* image, std::string* error) {
    if (!ReadFileBytes(path, kTransformFile, image, error)) {
        return false;
    }
    // Has to come before ReadU32, which reads at a fixed offset into the image.
    if (image->size() < image_offset::kLinkTable) {
        SetError(error, path + " is too short for a transform image (" +
                            std::to_string(image->size()) + " bytes)");
        // Cleared after the message is built, because the message quotes image->size().
        image->clear();
        return false;
    }
    const uint32_t totalSize = ReadU32(*image, image_offset::kTotalSize);
    if (totalSize != image->size()) {
        SetError(error, path + " holds " + std::to_string(image->size()) +
                            " bytes but its image states a totalSize of " +
                            std::to_string(totalSize));
        image->clear();
        return false;
    }
    return true;
}

// Replaces an existing file and writes the image as given. ReadTransformFile takes the result back
// only if the totalSize field equals image.size().
bool WriteTransformFile(const std::string& path, const std::vector<uint8_t>& image,
                        std::string* error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        SetError(error, "cannot create " + path + ": " + std::strerror(errno));
        return false;
    }
    out.write(reinterpret_cast<const char*>(image.data()),
              static_cast<std::streamsize>(image.size()));
    // Closing flushes what is still buffered, so a write that fails this late also shows in the
    // stream state tested next.
    out.close();
    if (!out) {
        SetError(error, "cannot write " + path);
        return false;
    }
    return true;
}

}  // namespace veldrina::tools
