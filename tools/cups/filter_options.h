// The filter's choices, from the job's options and the printer's PPD. A job option wins over
// the PPD; the PPD's defaults win over the built-in ones.
//
//   VeldrinaTransform      Builtin | Profile | File   where the colour transform comes from
//   VeldrinaProfile        path of the printer ICC profile (Profile), built into a transform
//   VeldrinaTransformFile  path of a transform file (File)
//   VeldrinaEngine         A | B                      the library's link engine
//   VeldrinaScreen         bluenoise | bayer | bayer8 | cluster | Manifest
//   VeldrinaScreenManifest path of a matrix set's manifest or directory (Manifest)
//   VeldrinaBlackOnly      False | True               print in black ink only
//
// The three paths are also read from PPD attributes of the same names (*VeldrinaProfile: "...").
#pragma once

#include <optional>
#include <string>

#include "transform_builder.h"

namespace veldrina::cups {

enum class TransformKind { kBuiltin, kProfile, kFile };

struct FilterOptions {
    TransformKind transform = TransformKind::kBuiltin;
    std::string profile;
    std::string transformFile;
    std::optional<tools::Engine> engine;  // unset: the transform file's own, else A
    std::string screen = "bluenoise";     // a built-in name, or the manifest's path
    bool blackOnly = false;
};

// `jobOptions` is the filter's fifth argument; `ppdPath` the PPD's path or null. Throws
// std::runtime_error naming an unknown value, a choice that lacks its path, or a PPD that
// cannot be read.
FilterOptions ReadFilterOptions(const char* jobOptions, const char* ppdPath);

}  // namespace veldrina::cups
