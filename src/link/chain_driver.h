// The chain drivers: convert a row of working pixels in place through a transform's link table,
// with the stages of engine A (TranslateLinkChain) or engine B (TranslateLinkChainDlut).
#pragma once

#include <cstdint>

#include "link/custom_link.h"

struct ColorTransform;

namespace veldrina {

// Result: pixelCount on success, 0 for an empty row, -1 on failure (the row is then unchanged).
using ChainDriver = int32_t (*)(CustomLink* links, int32_t linkCount, uint8_t* pixels,
                                int32_t pixelCount);

int32_t TranslateLinkChain(CustomLink* links, int32_t linkCount, uint8_t* pixels,
                           int32_t pixelCount);
int32_t TranslateLinkChainDlut(CustomLink* links, int32_t linkCount, uint8_t* pixels,
                               int32_t pixelCount);

// Installs the driver that the transform's engineFlag names in its chain-driver slot.
void SelectChainDriver(ColorTransform* transform);

}  // namespace veldrina
