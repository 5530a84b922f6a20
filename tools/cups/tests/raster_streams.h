// CUPS raster streams for the filter's tests: pages made here, written as libcups writes them
// or byte for byte, the filter run on them in memory, and its output read back.
#pragma once

#include <cups/raster.h>

#include <cstdint>
#include <string>
#include <vector>

#include "filter_options.h"
#include "image_io.h"
#include "veldrina/veldrina.h"

namespace veldrina::cups::test {

struct InputPage {
    cups_page_header2_t header{};
    std::vector<uint8_t> rows;  // cupsBytesPerLine x cupsHeight
};

// A page of these pixels at 300 dpi, Letter-sized in its PageSize field whatever its pixels.
InputPage RgbPage(const cli::RgbImage& image, unsigned space = CUPS_CSPACE_RGB);
// The image's green channel as an 8-bit gray page.
InputPage GrayPage(const cli::RgbImage& image, unsigned space = CUPS_CSPACE_SW);

// Uncompressed version 3 raster, written here byte for byte (any header, even one libcups
// would refuse to write): the sync word, then per page its 1796-byte header and its rows.
std::vector<uint8_t> RawStream(const std::vector<InputPage>& pages);
// The same in the first raster format ("RaSt"), whose headers end after cupsRowStep (420 bytes).
std::vector<uint8_t> Version1Stream(const std::vector<InputPage>& pages);
// The same pages as libcups writes them, compressed.
std::vector<uint8_t> CompressedStream(const std::vector<InputPage>& pages);
// Where page `index`'s header starts in a RawStream of these pages.
size_t RawPageOffset(const std::vector<InputPage>& pages, size_t index);

struct OutputPage {
    cups_page_header2_t header{};
    std::vector<uint8_t> rows;  // the rows that could be read, cupsBytesPerLine each
    uint32_t rowsRead = 0;
};
// Every page libcups can read from the bytes, the last one possibly short.
std::vector<OutputPage> ReadStream(const std::vector<uint8_t>& bytes);

struct FilterRun {
    int exitCode = -1;
    std::string messages;
    std::vector<uint8_t> output;
};
// `workers` 0: the filter's default.
FilterRun RunFilterOn(const std::vector<uint8_t>& input, const FilterOptions& options,
                      bool cancelled = false, unsigned workers = 0);

// What one call of the library for the whole page writes, as the filter's banded rows: for
// each row, the C, M, Y and K plane rows one after the other. Colour pages through
// TranslateRGBBitmapToBinary, black-only ones through TranslateStretchRGBBitmapToGrayBinary.
std::vector<uint8_t> ReferenceRows(const cli::RgbImage& image, const FilterOptions& options);

}  // namespace veldrina::cups::test
