// The simulated print: what the four inks' dots look like on paper.
#pragma once

#include "image_io.h"
#include "render.h"

namespace veldrina::cli {

// Three panels side by side under a caption line: the input as it lands on the output raster
// (resampled to the raster's size, mirrored and placed as the request says, faded outside
// the clip), the dots of the four
// inks composited subtractively on white at full resolution, and the tone the eye perceives from
// a distance (the dots averaged over 6 x 6 in linear light, drawn back at full size).
RgbImage MakePreview(const RgbImage& input, const RenderRequest& request, const Raster& raster);

// The subtractive composite alone, one pixel per raster pixel.
RgbImage CompositeDots(const Raster& raster);

// The sRGB colour of each ink printed alone on white: C, M, Y, K.
extern const std::array<std::array<uint8_t, 3>, 4> kInkColours;

}  // namespace veldrina::cli
