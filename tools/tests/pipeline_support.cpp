/*
 * Feeds colours through TranslateRow in one reused buffer of four bytes per pixel, which each call
 * converts in place, and widens the results back into Pixels.
 */
#include "pipeline_support.h"

#include "common/color_space.h"
#include "link/chain_driver.h"
#include "transform/translate_row.h"

namespace vtools {

using veldrina::tools::Pixel;

bool TranslateWithRowPipeline(const std::vector<uint8_t>& image, const std::vector<Pixel>& rgb8,
                              uint32_t dstSpace, std::vector<Pixel>* out, size_t rowLength) {
    ColorTransform* transform = CopyColorTransformMToH(image.data());
    if (transform == nullptr) {
        return false;
    }
    veldrina::SelectChainDriver(transform);
    out->assign(rgb8.size(), Pixel{0, 0, 0, 0});
    std::vector<uint8_t> row(rowLength * 4);
    bool ok = true;
    // The last row may be shorter: 6000 colours in rows of 37 end with a row of 6. rowLength must
    // be above 0, or the loop would not advance.
    for (size_t at = 0; at < rgb8.size() && ok; at += rowLength) {
        const size_t n = std::min(rowLength, rgb8.size() - at);
        for (size_t i = 0; i < n; ++i) {
            for (size_t c = 0; c < 4; ++c) {
                row[4 * i + c] = c < 3 ? static_cast<uint8_t>(rgb8[at + i][c]) : 0;
            }
        }
        ok = veldrina::TranslateRow(transform, veldrina::kSpaceRgb, row.data(),
                                    static_cast<int32_t>(n), dstSpace, 0) == 1;
        // Runs for a failed row too; the loop then ends and later outputs stay 0.
        for (size_t i = 0; i < n; ++i) {
            for (size_t c = 0; c < 4; ++c) {
                (*out)[at + i][c] = row[4 * i + c];
            }
        }
    }
    FreeColorTransform(transform);
    return ok;
}

}  // namespace vtools
