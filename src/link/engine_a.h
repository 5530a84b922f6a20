// Engine A: the stages that convert a row through one link, interpolating every pixel whose raw
// input differs from the pixel before it. Only the chain driver TranslateLinkChain calls them.
//
// Each returns pixelCount on success and -1, before writing anything, when the link is of a kind
// the stage does not accept. A pixelCount of 0 or less converts nothing and is the result.
#pragma once

#include <cstdint>

#include "link/custom_link.h"

namespace veldrina {

// Working pixels in place through a lone link with 8-bit entries.
int32_t TranslateSingleLink(const CustomLink* link, uint8_t* pixels, int32_t pixelCount);

// Working pixels into IntermediatePixels: 3 or 4 inputs, 3 outputs, 16-bit entries.
int32_t TranslateFirstLink(const CustomLink* link, const uint8_t* pixels,
                           IntermediatePixel* intermediate, int32_t pixelCount);

// IntermediatePixels in place through a link with 16-bit entries.
int32_t TranslateMiddleLink(const CustomLink* link, IntermediatePixel* intermediate,
                            int32_t pixelCount);

// IntermediatePixels into working pixels: 3 inputs, 3 or 4 outputs, 8-bit entries.
int32_t TranslateLastLink(const CustomLink* link, const IntermediatePixel* intermediate,
                          uint8_t* pixels, int32_t pixelCount);

}  // namespace veldrina
