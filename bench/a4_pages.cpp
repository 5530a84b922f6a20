/*
 * Synthesises the input of the page benchmarks: bands of a photo-like or text-like RGB page, a
 * CMYK grid, and a set of threshold matrices. Pages are drawn in whole-page coordinates and only
 * the requested rows are stored, so separately made bands fit together. Both colour transforms
 * start from the same MakeCmykGrid bytes, which keeps the two engines' work comparable. The random
 * generators have fixed seeds, so repeated runs see the same data.
 */
#include "a4_pages.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace vbench {
namespace {

// Limits before rounding, so the result fits a byte: -6 gives 0, 254.5 gives 255 and 262 gives
// 255.
uint8_t Clamp8(double v) {
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : std::lround(v));
}

// Takes y as a page row, not a band row, and checks no bounds: x must lie in 0 .. width - 1 and y
// in the page's window. With top 64 and width 4960, pixel (2, 65) is at byte (1 * 4960 + 2) * 3 =
// 14886.
uint8_t* PixelAt(Page& page, int32_t x, int32_t y) {
    return &page.bits[(static_cast<size_t>(y - page.top) * static_cast<size_t>(page.width) +
                       static_cast<size_t>(x)) *
                      3];
}

// The right and bottom edges are exclusive. Clipping to the window lets callers draw the whole
// page into any band; a rectangle outside it writes nothing.
void FillRect(Page& page, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint8_t rgb[3]) {
    for (int32_t y = std::max(y0, page.top); y < std::min(y1, page.top + page.rows); ++y) {
        for (int32_t x = std::max(x0, 0); x < std::min(x1, page.width); ++x) {
            std::copy(rgb, rgb + 3, PixelAt(page, x, y));
        }
    }
}

}  // namespace

Page MakePhotoPage(int32_t top, int32_t rows) {
    const int32_t width = kPageWidth;
    Page page{width, top, rows, std::vector<uint8_t>(static_cast<size_t>(width) * rows * 3)};
    for (int32_t y = top; y < top + rows; ++y) {
        // Seeding by page row keeps the grain independent of the window. Without the + 1, row 0
        // would seed with 0, which minstd_rand replaces by 1, and rows 0 and 1 would share their
        // grain.
        std::minstd_rand rng(static_cast<uint32_t>(y) + 1);
        const double v = static_cast<double>(y) / kPageHeight;
        for (int32_t x = 0; x < width; ++x) {
            const double u = static_cast<double>(x) / kPageWidth;
            // Broad gradients, a finer texture on top, then per-pixel grain.
            const double texture = 18.0 * std::sin(0.05 * x + 0.3 * std::sin(0.02 * y));
            // Each base lies in 18 .. 238; texture adds up to 18 either way and noise up to 6, so
            // sums can reach -6 or 262 and need Clamp8.
            const double base[3] = {128 + 110 * std::sin(3.1 * u + 1.7 * v),
                                    128 + 110 * std::cos(2.3 * u - 2.9 * v),
                                    128 + 110 * std::sin(4.7 * v + 5.0 * u * u)};
            uint8_t* p = PixelAt(page, x, y);
            const auto grain = static_cast<uint32_t>(rng());
            for (int c = 0; c < 3; ++c) {
                // One draw serves all three channels, shifted by 0, 8 and 16 bits; the remainder
                // gives -6 .. 6.
                const int noise = static_cast<int>((grain >> (8 * c)) % 13) - 6;
                p[c] = Clamp8(base[c] + texture + noise);
            }
        }
    }
    return page;
}

Page MakeDocumentPage(int32_t top, int32_t rows) {
    const int32_t width = kPageWidth;
    Page page{width, top, rows, std::vector<uint8_t>(static_cast<size_t>(width) * rows * 3, 255)};
    // The full page is laid out on every call, whatever the window, because each glyph depends on
    // the draws before it. Skipping lines outside the band would change the text from one band to
    // the next.
    std::mt19937 rng(11);
    const int32_t margin = 600;
    // A heading bar, a flat-coloured chart and a logo, placed relative to the A4 page.
    const uint8_t blue[3] = {30, 80, 170};
    const uint8_t orange[3] = {240, 140, 30};
    const uint8_t green[3] = {60, 160, 80};
    const uint8_t grey[3] = {220, 220, 220};
    FillRect(page, margin, 400, width - margin, 520, blue);
    for (int bar = 0; bar < 6; ++bar) {
        const int32_t x0 = margin + 200 + bar * 520;
        // The remainders run 0, 5, 3, 1, 6, 4, so the six bars all differ in height, from 300 to
        // 1380 rows.
        const int32_t height = 300 + 180 * ((bar * 5) % 7);
        FillRect(page, x0, 4200 - height, x0 + 360, 4200, bar % 2 == 0 ? orange : green);
    }
    FillRect(page, margin, 4200, width - margin, 4210, grey);
    FillRect(page, width - margin - 500, 6500, width - margin, 6700, orange);
    // Lines of text: 12 pt at 600 dpi is about 100 rows a line; strokes of 5 to 9 pixels,
    // glyphs of 30 to 60 pixels, words separated by gaps, grey pixels on stroke edges.
    const uint8_t black[3] = {0, 0, 0};
    const uint8_t edge[3] = {128, 128, 128};
    auto textBlock = [&](int32_t top, int32_t bottom) {
        for (int32_t line = top; line + 70 < bottom; line += 100) {
            int32_t x = margin;
            // The last glyph starts before width - margin - 80 and is at most 60 wide, so it stays
            // inside the right margin.
            while (x < width - margin - 80) {
                const int32_t glyph = 30 + static_cast<int32_t>(rng() % 31);
                const int32_t stroke = 5 + static_cast<int32_t>(rng() % 5);
                const int32_t ascent = rng() % 3 == 0 ? 0 : 20;
                FillRect(page, x, line + ascent, x + stroke, line + 70, black);  // stem
                FillRect(page, x + stroke, line + ascent, x + stroke + 1, line + 70, edge);
                FillRect(page, x, line + 66, x + glyph, line + 70, black);  // foot
                if (rng() % 2 == 0) {
                    FillRect(page, x, line + 40, x + glyph, line + 44, black);  // bar
                }
                FillRect(page, x + glyph - stroke, line + 20, x + glyph, line + 70, black);
                // Glyphs stand 12 pixels apart, and about one in six is followed by a word gap of
                // 62.
                x += glyph + 12 + (rng() % 6 == 0 ? 50 : 0);
            }
        }
    };
    textBlock(700, 3000);
    textBlock(4400, 6400);
    return page;
}

Page MakePage(PageKind kind, int32_t top, int32_t rows) {
    return kind == PageKind::kPhoto ? MakePhotoPage(top, rows) : MakeDocumentPage(top, rows);
}

std::vector<uint8_t> MakeCmykGrid() {
    const int n = kGridPoints;
    std::vector<uint8_t> grid(static_cast<size_t>(n) * n * n * 4);
    size_t at = 0;
    for (int r = 0; r < n; ++r) {
        for (int g = 0; g < n; ++g) {
            for (int b = 0; b < n; ++b) {
                // Inks with a gentle dot-gain curve, then grey component replacement.
                const double rgb[3] = {r / (n - 1.0), g / (n - 1.0), b / (n - 1.0)};
                double ink[3];
                for (int c = 0; c < 3; ++c) {
                    ink[c] = std::pow(1.0 - rgb[c], 1.15);
                }
                const double grey = std::min(ink[0], std::min(ink[1], ink[2]));
                // Black starts once the smallest ink exceeds 0.3 and reaches 1 when all three inks
                // are full.
                const double k = grey <= 0.3 ? 0.0 : (grey - 0.3) / 0.7;
                for (int c = 0; c < 3; ++c) {
                    // At black, each of C, M, Y is 255 * (1 - 0.6) = 102 with K 255; at mid grey
                    // (0.5 each) the inks are about 0.451, giving 100, 100, 100, 55.
                    grid[at++] = Clamp8(255.0 * (ink[c] - 0.6 * k * grey));
                }
                grid[at++] = Clamp8(255.0 * k);
            }
        }
    }
    return grid;
}

vtest::TransformPtr MakeVeldrinaTransform(uint32_t engineFlag, bool cmyOnly, uint32_t blackFlags) {
    const std::vector<uint8_t> cmyk = MakeCmykGrid();
    vtest::ImageSpec desc;
    desc.engineFlag = engineFlag;
    desc.blackMode = 1;
    desc.blackFlags = blackFlags;
    for (int m = 0; m < 256; ++m) {
        // Puts m in the high byte and half of it in the low byte: 200 becomes 200 * 256 + 100 =
        // 51300.
        desc.blackTable[static_cast<size_t>(m)] = static_cast<uint16_t>(m << 8 | m / 2);
    }
    desc.inkLimitTable = vtest::ImageSpec::Filled(765);  // 300 %
    vtest::LinkSpec link;
    link.gridPoints = kGridPoints;
    link.outputChannels = cmyOnly ? 3 : 4;
    link.outputSpace = cmyOnly ? veldrina::kSpaceCmy : veldrina::kSpaceCmyk;
    link.lut = vtest::MakeGrid(kGridPoints, 3, 1, [&](const int* node, int channel) {
        // Must match the node order of MakeCmykGrid, red slowest. The step is four bytes even with
        // cmyOnly, since the grid always holds K.
        const size_t index =
            (static_cast<size_t>(node[0]) * kGridPoints + node[1]) * kGridPoints + node[2];
        return static_cast<uint16_t>(cmyk[index * 4 + static_cast<size_t>(channel)]);
    });
    if (engineFlag != 0) {
        // The tools' five cached colours: white, black, red, green, blue (corners of the grid).
        const int corners[5][3] = {{1, 1, 1}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        const size_t resultBytes = cmyOnly ? 3 : 4;
        for (const auto& corner : corners) {
            // Each record is the R, G, B key, a zero byte and the 3 or 4 result bytes, so 7 or 8
            // bytes in all.
            for (int c = 0; c < 3; ++c) {
                link.cache.push_back(corner[c] != 0 ? 255 : 0);
            }
            link.cache.push_back(0);
            // Corner flags are 0 or 1, so one factor of 32 moves all axes to their last node:
            // white gives (33 * 33 + 33 + 1) * 32 = 35936, the final node.
            const size_t index =
                ((static_cast<size_t>(corner[0]) * kGridPoints + corner[1]) * kGridPoints +
                 corner[2]) *
                (kGridPoints - 1);
            for (size_t c = 0; c < resultBytes; ++c) {
                link.cache.push_back(cmyk[index * 4 + c]);
            }
        }
    }
    desc.links.push_back(link);
    return vtest::MakeTransform(desc);
}

cmsHTRANSFORM MakeLittleCmsTransform() {
    const std::vector<uint8_t> cmyk = MakeCmykGrid();
    std::vector<cmsUInt16Number> table(cmyk.size());
    for (size_t i = 0; i < cmyk.size(); ++i) {
        // Multiplying by 257 repeats the byte in both halves, so 255 maps exactly to 65535 and 102
        // to 26214.
        table[i] = static_cast<cmsUInt16Number>(cmyk[i] * 257);
    }
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 3, 4);
    cmsStage* clut = cmsStageAllocCLut16bit(nullptr, kGridPoints, 3, 4, table.data());
    if (pipeline == nullptr || clut == nullptr ||
        !cmsPipelineInsertStage(pipeline, cmsAT_END, clut)) {
        return nullptr;
    }
    cmsHPROFILE link = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(link, 4.3);
    // In a device link the PCS field names the output space, hence CMYK there and no second
    // profile in cmsCreateTransform.
    cmsSetDeviceClass(link, cmsSigLinkClass);
    cmsSetColorSpace(link, cmsSigRgbData);
    cmsSetPCS(link, cmsSigCmykData);
    cmsWriteTag(link, cmsSigAToB0Tag, pipeline);
    // cmsWriteTag stores its own copy, so the pipeline, which owns the inserted stage, can go now.
    // The profile is likewise no longer needed once the transform exists.
    cmsPipelineFree(pipeline);
    cmsHTRANSFORM transform =
        cmsCreateTransform(link, TYPE_RGB_8, nullptr, TYPE_CMYK_8, INTENT_PERCEPTUAL, 0);
    cmsCloseProfile(link);
    return transform;
}

Screens::Screens() : cells(64 * 64) {
    std::mt19937 rng(5);
    for (size_t i = 0; i < cells.size(); ++i) {
        // Spreads 0 .. 255 over 4096 cells: 255 occurs once, at the last index, and every other
        // level 16 or 17 times.
        cells[i] = static_cast<uint8_t>(i * 255 / (cells.size() - 1));
    }
    std::shuffle(cells.begin(), cells.end(), rng);
    set.polarity = 1;
    for (uint32_t p = 0; p < 4; ++p) {
        // All four planes point into the one cells buffer, so it must not be reallocated while set
        // is in use. The origins are (5, 0), (21, 9), (37, 18) and (53, 27), all inside the 64 x
        // 64 matrix.
        set.planes[p] = {64, 64, 16 * p + 5, 9 * p, 64, 0, cells.data()};
    }
}

}  // namespace vbench
