// The straightforward row colour pipeline, kept beside the library as the reference that its
// optimised stages are compared with, byte for byte: tone tables, both link engines pixel by pixel
// (split, simplex selection by comparison, interpolation channel by channel), inversion and black
// generation. Never linked into the library; the tests and the fuzz targets call it.
//
// The reference works on a transform of its own: engine B's result caches change as rows pass,
// so a comparison converts the same image through two copies, one for the library and one here.
#pragma once

#include <cstdint>

#include "link/custom_link.h"
#include "transform/color_transform.h"

namespace vref {

// The row pipeline: as the library's TranslateRow, with the chain run by the reference driver of
// the engine that the transform's engineFlag names (its chain-driver slot is not used).
int32_t TranslateRow(ColorTransform* transform, uint32_t srcSpace, uint8_t* pixels,
                     int32_t pixelCount, uint32_t dstSpace, uint32_t options);

// The chain drivers of engine A and engine B. A row wider than the intermediate row area takes
// its intermediate row from the C heap.
int32_t TranslateLinkChain(veldrina::CustomLink* links, int32_t linkCount, uint8_t* pixels,
                           int32_t pixelCount);
int32_t TranslateLinkChainDlut(veldrina::CustomLink* links, int32_t linkCount, uint8_t* pixels,
                               int32_t pixelCount);

// Black generation on interleaved working pixels.
void GenerateBlack(uint8_t* pixels, int32_t pixelCount, const veldrina::BlackGenParams* params);

}  // namespace vref
