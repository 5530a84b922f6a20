// The pages, the grid and the screens of the page benchmarks: two A4 pages at 600 dpi (a
// photograph and a document), one smooth 33-point RGB-to-CMYK grid with 8-bit entries given to
// VELDRINA as a link and to Little CMS 2 as a device link, and a set of 64 x 64 matrices.
#pragma once

#include <lcms2.h>

#include <cstdint>
#include <vector>

#include "image_builder.h"
#include "veldrina/veldrina.h"

namespace vbench {

inline constexpr int32_t kPageWidth = 4960;  // A4 at 600 dpi
inline constexpr int32_t kPageHeight = 7016;
inline constexpr int32_t kBandRows = 64;  // rows per call
inline constexpr int kGridPoints = 33;

enum class PageKind { kPhoto, kDocument };

// Rows top .. top + rows - 1 of a page in layout 1 (R, G, B), width x rows, tightly packed.
struct Page {
    int32_t width;
    int32_t top;
    int32_t rows;
    std::vector<uint8_t> bits;
    int32_t Stride() const { return width * 3; }
};

// Smooth gradients, texture and noise: nearly every pixel its own colour.
Page MakePhotoPage(int32_t top, int32_t rows);
// White paper, lines of text-like black strokes with grey edges, a few flat colour areas.
Page MakeDocumentPage(int32_t top, int32_t rows);
// Rows top .. top + rows - 1 of a page; each row is the same whatever window it is made in.
Page MakePage(PageKind kind, int32_t top, int32_t rows);

// The grid: C, M, Y, K of node (r, g, b), red slowest, 4 bytes per node.
std::vector<uint8_t> MakeCmykGrid();

// The grid as a VELDRINA transform: engine A (0) or B (1), black generation on (blackMode 1)
// with `blackFlags` (0: the ink limit and the curves only; VELDRINA_BLACK_GENERATE derives K
// from the black table, VELDRINA_BLACK_REMOVE_UNDER_COLOR removes the gray component). With
// `cmyOnly` the link has only the grid's C, M, Y (for TranslateRGBBitmapBits, which returns
// RGB: the chain's CMY inverted).
vtest::TransformPtr MakeVeldrinaTransform(uint32_t engineFlag, bool cmyOnly,
                                          uint32_t blackFlags = 0);

// The grid as a device link in Little CMS, RGB_8 to CMYK_8, default flags. Null on failure.
cmsHTRANSFORM MakeLittleCmsTransform();

// Four 64 x 64 matrices of shuffled levels with distinct origins, polarity 1 (direct).
struct Screens {
    std::vector<uint8_t> cells;
    ThresholdMatrixSet set{};
    Screens();
};

// One band buffer for each path's output.
inline size_t PlanarBandBytes(int32_t width) {
    return (static_cast<size_t>(width) + 7) / 8 * 4 * kBandRows;
}

}  // namespace vbench
