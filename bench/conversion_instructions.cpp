// The scaling and the stretched conversions over a sample of an A4 page, once, for callgrind:
// `conversion_instructions MODE PAGE ROWS` converts ROWS / 64 bands of 64 destination rows spread
// evenly down the photo or document page (bench/a4_pages.h) through engine A, the page's grid and
// screens. Prints the number of destination pixels written; scripts/conversion-instructions.sh
// divides the instructions of the export by it.
//
//   scaling           TranslateRGBBitmapToBinaryWithScaling: the page at half resolution
//                     (2480 x 32 pixels, layout 2) doubled onto 4960 x 64
//   stretchN          TranslateStretchRGBBitmapToBinary, an N-bit DIB of the band (N = 1, 4, 8,
//                     16, 24, 32; palettes quantised from the page) at its own size
//   stretch24-up      the band at half resolution, 24-bit, doubled onto 4960 x 64
//   stretch24-down    the band, 24-bit, halved onto 2480 x 32
//   stretch24-mirror  the band, 24-bit, mirrored left to right, clipped to columns 3 .. 4954
//   grayN             TranslateStretchRGBBitmapToGrayBinary, N = 8 or 24, at its own size
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "a4_pages.h"

namespace {

using vbench::kBandRows;
using vbench::Page;

struct Dib {
    std::vector<uint8_t> info;  // header, then colour table or masks
    std::vector<uint8_t> bits;
    const BITMAPINFOHEADER* header() const {
        return reinterpret_cast<const BITMAPINFOHEADER*>(info.data());
    }
};

// Every other pixel of every other row.
Page HalfResolution(const Page& page) {
    Page half{page.width / 2, page.top / 2, page.rows / 2, {}};
    half.bits.resize(static_cast<size_t>(half.width) * half.rows * 3);
    for (int32_t y = 0; y < half.rows; ++y) {
        for (int32_t x = 0; x < half.width; ++x) {
            const uint8_t* from = &page.bits[(static_cast<size_t>(2 * y) * page.width + 2 * x) * 3];
            std::copy(from, from + 3, &half.bits[(static_cast<size_t>(y) * half.width + x) * 3]);
        }
    }
    return half;
}

// The palette index of an RGB pixel at a depth, and the palette itself (working-pixel order).
uint32_t PaletteIndex(const uint8_t* rgb, int bits) {
    switch (bits) {
        case 1:
            return (rgb[0] + rgb[1] + rgb[2]) / 3 > 127 ? 1 : 0;
        case 4:
            return (rgb[0] > 127 ? 1u : 0u) | (rgb[1] > 127 ? 2u : 0u) | (rgb[2] > 127 ? 4u : 0u) |
                   ((rgb[0] + rgb[1] + rgb[2]) / 3 > 160 ? 8u : 0u);
        default:  // 3-3-2
            return (rgb[0] >> 5) << 5 | (rgb[1] >> 5) << 2 | rgb[2] >> 6;
    }
}

void FillPalette(uint8_t* table, int bits) {
    for (uint32_t v = 0; v < (1u << bits); ++v) {
        uint8_t* e = table + 4 * v;
        if (bits == 1) {
            e[0] = e[1] = e[2] = v != 0 ? 255 : 0;
        } else if (bits == 4) {
            const uint8_t lo = (v & 8) != 0 ? 96 : 0;
            e[0] = (v & 1) != 0 ? 255 : lo;
            e[1] = (v & 2) != 0 ? 255 : lo;
            e[2] = (v & 4) != 0 ? 255 : lo;
        } else {
            e[0] = static_cast<uint8_t>((v >> 5) * 255 / 7);
            e[1] = static_cast<uint8_t>(((v >> 2) & 7) * 255 / 7);
            e[2] = static_cast<uint8_t>((v & 3) * 255 / 3);
        }
        e[3] = 0;
    }
}

// The page rows as a top-down DIB of `bits` bits per pixel.
Dib MakeDib(const Page& page, int bits) {
    Dib dib;
    dib.info.assign(40 + 1024, 0);
    BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biWidth = page.width;
    h.biHeight = -page.rows;
    h.biPlanes = 1;
    h.biBitCount = static_cast<uint16_t>(bits);
    std::memcpy(dib.info.data(), &h, sizeof h);
    if (bits <= 8) {
        FillPalette(dib.info.data() + 40, bits);
    }
    const size_t stride = (static_cast<size_t>(page.width) * bits + 31) / 32 * 4;
    dib.bits.assign(stride * page.rows, 0);
    for (int32_t y = 0; y < page.rows; ++y) {
        uint8_t* row = &dib.bits[stride * y];
        for (int32_t x = 0; x < page.width; ++x) {
            const uint8_t* rgb = &page.bits[(static_cast<size_t>(y) * page.width + x) * 3];
            switch (bits) {
                case 1:
                case 4:
                case 8: {
                    const uint32_t v = PaletteIndex(rgb, bits);
                    const int perByte = 8 / bits;
                    const int shift = 8 - bits - (x % perByte) * bits;
                    row[x / perByte] |= static_cast<uint8_t>(v << shift);
                    break;
                }
                case 16: {
                    const uint32_t w = (rgb[0] >> 3) << 10 | (rgb[1] >> 3) << 5 | rgb[2] >> 3;
                    row[2 * x] = static_cast<uint8_t>(w);
                    row[2 * x + 1] = static_cast<uint8_t>(w >> 8);
                    break;
                }
                case 24:
                    row[3 * x] = rgb[2];
                    row[3 * x + 1] = rgb[1];
                    row[3 * x + 2] = rgb[0];
                    break;
                default:
                    row[4 * x] = rgb[2];
                    row[4 * x + 1] = rgb[1];
                    row[4 * x + 2] = rgb[0];
                    break;
            }
        }
    }
    return dib;
}

// Layout 2 (R, G, B, unused) of the page rows.
std::vector<uint8_t> Layout2(const Page& page) {
    std::vector<uint8_t> bits(static_cast<size_t>(page.width) * page.rows * 4, 0);
    for (size_t i = 0; i < static_cast<size_t>(page.width) * page.rows; ++i) {
        std::copy(&page.bits[3 * i], &page.bits[3 * i] + 3, &bits[4 * i]);
    }
    return bits;
}

struct Surface {
    std::vector<uint8_t> planes[4];
    PlaneSurface surface{};
    Surface(int32_t width, int32_t rows) {
        const int32_t stride = (width + 7) / 8;
        surface = PlaneSurface{width, rows, stride, 0, 0, {}};
        for (int p = 0; p < 4; ++p) {
            planes[p].assign(static_cast<size_t>(stride) * rows, 0);
            surface.planes[p] = planes[p].data();
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s MODE photo|document ROWS (modes: see the source)\n",
                     argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    const bool photo = std::strcmp(argv[2], "photo") == 0;
    const int32_t bands = std::max(1, std::atoi(argv[3]) / kBandRows);
    const vbench::PageKind kind = photo ? vbench::PageKind::kPhoto : vbench::PageKind::kDocument;
    vtest::TransformPtr transform = vbench::MakeVeldrinaTransform(0, false);
    const vbench::Screens screens;
    const int32_t spacing = (vbench::kPageHeight / bands) / kBandRows * kBandRows;
    const bool gray = mode.rfind("gray", 0) == 0;
    const bool up = mode.find("-up") != std::string::npos;
    const bool down = mode.find("-down") != std::string::npos;
    const bool mirror = mode.find("-mirror") != std::string::npos;
    const int bits = mode == "scaling" ? 0 : std::atoi(mode.c_str() + (gray ? 4 : 7));
    if (mode != "scaling" && bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 &&
        bits != 32) {
        std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
        return 2;
    }
    int64_t pixels = 0;
    for (int32_t band = 0; band < bands; ++band) {
        const Page page = vbench::MakePage(kind, band * spacing, kBandRows);
        uint32_t result = 0;
        if (mode == "scaling") {
            const Page half = HalfResolution(page);
            const std::vector<uint8_t> src = Layout2(half);
            std::vector<uint8_t> out(vbench::PlanarBandBytes(page.width));
            result = TranslateRGBBitmapToBinaryWithScaling(
                transform.get(), src.data(), 2, half.width, half.rows, half.width * 4, out.data(),
                4, &screens.set, 0, static_cast<uint32_t>(page.width), kBandRows);
            pixels += int64_t{page.width} * kBandRows;
        } else {
            const Page source = up ? HalfResolution(page) : page;
            const Dib dib = MakeDib(source, bits);
            const int32_t width = down ? page.width / 2 : page.width;
            const int32_t rows = down ? kBandRows / 2 : kBandRows;
            Surface surface(width, rows);
            RECTL src{0, 0, source.width, source.rows};
            if (mirror) {
                std::swap(src.left, src.right);
            }
            const RECTL dst{0, 0, width, rows};
            const RECTL clip = mirror ? RECTL{3, 0, width - 6, rows} : dst;
            result =
                (gray ? TranslateStretchRGBBitmapToGrayBinary : TranslateStretchRGBBitmapToBinary)(
                    transform.get(), dib.bits.data(), dib.header(), &src, &dst, &surface.surface,
                    &clip, &screens.set, 0);
            pixels += int64_t{clip.right - clip.left} * (clip.bottom - clip.top);
        }
        if (result == 0) {
            std::fprintf(stderr, "a call failed\n");
            return 1;
        }
    }
    std::printf("%lld\n", static_cast<long long>(pixels));
    return 0;
}
