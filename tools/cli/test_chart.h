// The built-in test chart: what a print path must get right on one page.
#pragma once

#include <string_view>

#include "image_io.h"

namespace veldrina::cli {

// A 1024 x 720 chart: ramps from white to cyan, magenta, yellow, red, green and blue and from
// black to white; eleven gray steps; a colour wheel (hue around, saturation outward); six skin
// tones; one-pixel lines at three spacings, horizontal lines, a star of fine wedges; and small
// text at one and two pixels per font dot, dark on light, light on dark and in colour.
RgbImage MakeTestChart();

// Writes capitals, digits and spaces in the chart's 5 x 7 font, `scale` pixels per font dot,
// 6 x scale pixels per character; other characters leave a gap.
void DrawText(RgbImage& image, int x, int y, int scale, std::string_view text,
              std::array<uint8_t, 3> ink);

}  // namespace veldrina::cli
