// One path over a sample of an A4 page, once, for callgrind: `page_instructions PATH PAGE ROWS`
// with PATH lcms, binary-a, binary-b or bitmap-bits and PAGE photo or document converts ROWS / 64
// bands of 64 rows spread evenly down the page. binary-a-generate and binary-a-ucr are binary-a
// with K derived from the black table, and with that and under-colour removal (blackFlags 2
// and 3; binary-a has 0). colors is TranslateColors through binary-a's transform, the page's
// pixels as COLOR_RGB records (each byte in both halves of its word) to COLOR_CMYK, in calls of
// a quarter row. Everything but the path's own calls (page, grid
// and transform set-up) is outside the functions that scripts/instructions-per-pixel.sh
// collects. Prints the number of pixels converted.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "a4_pages.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(
            stderr,
            "usage: %s lcms|binary-a|binary-b|binary-a-generate|binary-a-ucr|bitmap-bits|colors "
            "photo|document ROWS\n",
            argv[0]);
        return 2;
    }
    const char* path = argv[1];
    const bool photo = std::strcmp(argv[2], "photo") == 0;
    const int32_t bands = std::max(1, std::atoi(argv[3]) / vbench::kBandRows);
    const vbench::PageKind kind = photo ? vbench::PageKind::kPhoto : vbench::PageKind::kDocument;
    const bool lcms = std::strcmp(path, "lcms") == 0;
    const bool bits = std::strcmp(path, "bitmap-bits") == 0;
    const bool colors = std::strcmp(path, "colors") == 0;
    const uint32_t engine = std::strcmp(path, "binary-b") == 0 ? 1 : 0;
    const uint32_t blackFlags =
        std::strcmp(path, "binary-a-ucr") == 0
            ? VELDRINA_BLACK_GENERATE | VELDRINA_BLACK_REMOVE_UNDER_COLOR
            : (std::strcmp(path, "binary-a-generate") == 0 ? VELDRINA_BLACK_GENERATE : 0);
    cmsHTRANSFORM lcmsTransform = lcms ? vbench::MakeLittleCmsTransform() : nullptr;
    vtest::TransformPtr transform =
        lcms ? nullptr : vbench::MakeVeldrinaTransform(engine, bits, blackFlags);
    const vbench::Screens screens;
    std::vector<uint8_t> out(
        std::max(vbench::PlanarBandBytes(vbench::kPageWidth),
                 static_cast<size_t>(vbench::kPageWidth) * vbench::kBandRows * 4));
    const int32_t spacing = (vbench::kPageHeight / bands) / vbench::kBandRows * vbench::kBandRows;
    int64_t pixels = 0;
    for (int32_t band = 0; band < bands; ++band) {
        vbench::Page page = vbench::MakePage(kind, band * spacing, vbench::kBandRows);
        const int32_t n = page.rows;
        uint8_t* src = page.bits.data();
        pixels += static_cast<int64_t>(page.width) * n;
        bool ok = true;
        if (lcms) {
            cmsDoTransform(lcmsTransform, src, out.data(),
                           static_cast<cmsUInt32Number>(page.width) * n);
        } else if (colors) {
            std::vector<COLOR> records(static_cast<size_t>(page.width) * n);
            for (size_t i = 0; i < records.size(); ++i) {
                for (size_t c = 0; c < 4; ++c) {
                    records[i].channel[c] = c < 3 ? static_cast<uint16_t>(src[3 * i + c] * 257) : 0;
                }
            }
            const int32_t quarter = page.width / 4;
            for (size_t at = 0; ok && at < records.size(); at += static_cast<size_t>(quarter)) {
                ok = TranslateColors(transform.get(), &records[at], static_cast<uint32_t>(quarter),
                                     COLOR_RGB, &records[at], COLOR_CMYK) != 0;
            }
        } else if (bits) {
            ok = TranslateRGBBitmapBits(transform.get(), src, 1, page.width, n, page.Stride(),
                                        out.data()) != 0;
        } else {
            ok = TranslateRGBBitmapToBinary(transform.get(), src, 1, page.width, n, page.Stride(),
                                            out.data(), 4, &screens.set, 0) != 0;
        }
        if (!ok) {
            std::fprintf(stderr, "a call failed\n");
            return 1;
        }
    }
    if (lcmsTransform != nullptr) {
        cmsDeleteTransform(lcmsTransform);
    }
    std::printf("%lld\n", static_cast<long long>(pixels));
    return 0;
}
