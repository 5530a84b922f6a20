// Colours through the library's own row pipeline, for the tests that link its internals.
#pragma once

#include <cstdint>
#include <vector>

#include "link_grid.h"

namespace vtools {

// Copies the image into a transform, installs the chain driver its engine flag names, and runs
// the 8-bit RGB colours through TranslateRow ("RGB " rows wanted in dstSpace, no options) in
// rows of rowLength pixels, all on the one transform. The outputs are the working pixels' four
// bytes. Returns false when the library refuses the image or a row fails.
bool TranslateWithRowPipeline(const std::vector<uint8_t>& image,
                              const std::vector<veldrina::tools::Pixel>& rgb8, uint32_t dstSpace,
                              std::vector<veldrina::tools::Pixel>* out, size_t rowLength = 4800);

}  // namespace vtools
