// Engine B: the stages of engine A with the link's result cache in front of the interpolation.
// Only the chain driver TranslateLinkChainDlut calls them.
//
// Each returns pixelCount on success and -1, before writing any pixel or cache entry, when the
// link is of a kind the stage does not accept or its cache block is missing or smaller than the
// stage's layout needs (40 bytes lone, 60 first, 80 middle, 60 last). A pixelCount of 0 or less
// converts nothing and is the result.
#pragma once

#include <cstdint>

#include "link/custom_link.h"

namespace veldrina {

int32_t TranslateSingleLinkDlut(const CustomLink* link, uint8_t* pixels, int32_t pixelCount);

int32_t TranslateFirstLinkDlut(const CustomLink* link, const uint8_t* pixels,
                               IntermediatePixel* intermediate, int32_t pixelCount);

int32_t TranslateMiddleLinkDlut(const CustomLink* link, IntermediatePixel* intermediate,
                                int32_t pixelCount);

int32_t TranslateLastLinkDlut(const CustomLink* link, const IntermediatePixel* intermediate,
                              uint8_t* pixels, int32_t pixelCount);

}  // namespace veldrina
