// The checks of a transform file against what the library does with it: whether it can be a
// transform file at all, whether CopyColorTransformMToH takes it, whether RGB rows convert to
// CMYK through it (what every printing call needs), and what in it is inconsistent although the
// library uses it. The checks model the library's own: its size checks when it copies an image,
// the row pipeline's choice of stages and every stage's acceptance of its link.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace veldrina::tools {

struct TransformFinding {
    enum class Severity {
        kFault,    // the library cannot use the transform because of it
        kProblem,  // the library uses the transform, but this is inconsistent or gives results
                   // other than the grids say
        kNote,     // worth knowing, changes nothing
    };
    Severity severity;
    std::string text;
};

struct TransformDiagnosis {
    // False when the bytes cannot be a transform file at all; notTransform says why.
    bool isTransform = false;
    std::string notTransform;
    // The library's copy: CopyColorTransformMToH returns a transform for these bytes. False as
    // well when the file is shorter than its totalSize: the library would read past it.
    bool copyAccepted = false;
    // RGB rows convert to CMYK through the copy (TranslateColors from COLOR_RGB to COLOR_CMYK,
    // and every conversion to raster).
    bool convertsToCmyk = false;
    std::vector<TransformFinding> findings;  // in the order found

    bool Usable() const { return isTransform && copyAccepted && convertsToCmyk; }
    size_t Count(TransformFinding::Severity severity) const;
};

TransformDiagnosis DiagnoseTransform(const std::vector<uint8_t>& bytes);

}  // namespace veldrina::tools
