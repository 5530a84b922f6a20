// The simulated print: what the four inks' dots look like on paper.
#pragma once

#include "image_io.h"
#include "printer_model.h"
#include "profile_inks.h"
#include "render.h"

namespace veldrina::cli {

// Three panels side by side under a caption line: the input as it lands on the output raster
// (resampled to the raster's size, mirrored and placed as the request says, faded outside
// the clip), the dots of the four
// inks composited subtractively on white at full resolution, and the tone the eye perceives from
// a distance (the dots averaged over 6 x 6 in linear light, drawn back at full size).
// The dots take their colours from `inks` (a printer profile's, from tools::InkTableOfProfile)
// when given, else from the built-in inks.
RgbImage MakePreview(const RgbImage& input, const RenderRequest& request, const Raster& raster,
                     const tools::InkTable* inks = nullptr);

// The subtractive composite alone, one pixel per raster pixel.
RgbImage CompositeDots(const Raster& raster, const tools::InkTable* inks = nullptr);

// The perceived-tone panel alone: the dots averaged over 6 x 6 blocks in linear light, spread
// back over the raster's size by bilinear interpolation between block centres.
RgbImage PerceivedTone(const Raster& raster, const tools::InkTable* inks = nullptr);

// The inks are the built-in printer's (tools/lib/printer_model.h): C, M, Y, K.
using tools::kInkColours;

}  // namespace veldrina::cli
