/*
 * Builds raster input in memory, passes it through the filter and makes the rows its output should
 * match. The page makers pair a header with pixel rows, and the stream writers turn a list of
 * pages into bytes. RunFilterOn hands those bytes to RunFilter as a temporary file and collects
 * what it wrote. ReadStream then splits that output into pages, whose rows can be compared byte
 * for byte with ReferenceRows. No state is kept between calls.
 */
#include "raster_streams.h"

#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "raster_filter.h"
#include "threshold_matrix.h"
#include "transform_source.h"

namespace veldrina::cups::test {

namespace {

constexpr uint32_t kResolution = 300;

// Rows carry no padding: 40 RGB pixels give a cupsBytesPerLine of 120. Fields not set here stay
// zero, and a test that needs a bad header changes the returned one.
cups_page_header2_t Header(uint32_t width, uint32_t height, unsigned space, unsigned channels) {
    cups_page_header2_t h{};
    h.HWResolution[0] = h.HWResolution[1] = kResolution;
    h.PageSize[0] = 612;
    h.PageSize[1] = 792;
    h.ImagingBoundingBox[2] = 612;
    h.ImagingBoundingBox[3] = 792;
    h.NumCopies = 1;
    h.cupsWidth = width;
    h.cupsHeight = height;
    h.cupsBitsPerColor = 8;
    h.cupsBitsPerPixel = 8 * channels;
    h.cupsBytesPerLine = width * channels;
    h.cupsColorOrder = CUPS_ORDER_CHUNKED;
    h.cupsColorSpace = static_cast<cups_cspace_t>(space);
    h.cupsNumColors = channels;
    std::snprintf(h.MediaType, sizeof h.MediaType, "%s", "plain");
    return h;
}

// Also works when the data was written through the file's descriptor, which leaves the offset at
// the end; without the rewind nothing would be read.
std::vector<uint8_t> ReadAll(FILE* file) {
    std::fflush(file);
    std::vector<uint8_t> bytes;
    std::rewind(file);
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    return bytes;
}

FILE* FileOf(const std::vector<uint8_t>& bytes) {
    FILE* file = std::tmpfile();
    if (file == nullptr)
        throw std::runtime_error("no temporary file");
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), file);
    // The filter reads through the descriptor, so the bytes must leave the stdio buffer and the
    // offset must return to the start before it is handed over.
    std::fflush(file);
    std::rewind(file);
    return file;
}

// A cursor over bytes it does not own, so the vector must outlive the raster stream reading from
// it. At the end Read returns 0, which libcups takes as end of file.
struct MemoryReader {
    const std::vector<uint8_t>* bytes;
    size_t at = 0;
    static ssize_t Read(void* self, unsigned char* buffer, size_t length) {
        auto* r = static_cast<MemoryReader*>(self);
        const size_t n = std::min(length, r->bytes->size() - r->at);
        if (n > 0)
            std::memcpy(buffer, r->bytes->data() + r->at, n);
        r->at += n;
        return static_cast<ssize_t>(n);
    }
};

}  // namespace

InputPage RgbPage(const cli::RgbImage& image, unsigned space) {
    return {Header(image.width, image.height, space, 3), image.pixels};
}

InputPage GrayPage(const cli::RgbImage& image, unsigned space) {
    InputPage page{Header(image.width, image.height, space, 1), {}};
    // Pixel i occupies bytes 3i to 3i + 2, so pixel 2 gives byte 7.
    for (size_t i = 0; i < size_t{image.width} * image.height; ++i)
        page.rows.push_back(image.pixels[i * 3 + 1]);
    return page;
}

std::vector<uint8_t> RawStream(const std::vector<InputPage>& pages) {
    std::vector<uint8_t> bytes(4);
    const uint32_t sync = CUPS_RASTER_SYNC;  // uncompressed, the whole header
    // The sync word and the headers are copied in the machine's own byte order; a reader tells
    // from the sync word whether to swap.
    std::memcpy(bytes.data(), &sync, 4);
    for (const InputPage& page : pages) {
        const auto* h = reinterpret_cast<const uint8_t*>(&page.header);
        bytes.insert(bytes.end(), h, h + sizeof page.header);
        bytes.insert(bytes.end(), page.rows.begin(), page.rows.end());
    }
    return bytes;
}

std::vector<uint8_t> Version1Stream(const std::vector<InputPage>& pages) {
    constexpr size_t kHeaderBytes = offsetof(cups_page_header2_t, cupsRowStep) + sizeof(unsigned);
    // Later fields, cupsNumColors among them, are absent from this stream. The assertion stops the
    // build if the struct's layout ever moves the cut.
    static_assert(kHeaderBytes == 420);
    std::vector<uint8_t> bytes(4);
    const uint32_t sync = CUPS_RASTER_SYNCv1;
    std::memcpy(bytes.data(), &sync, 4);
    for (const InputPage& page : pages) {
        const auto* h = reinterpret_cast<const uint8_t*>(&page.header);
        bytes.insert(bytes.end(), h, h + kHeaderBytes);
        bytes.insert(bytes.end(), page.rows.begin(), page.rows.end());
    }
    return bytes;
}

// With a first page of 700 x 800 RGB, page index 1 starts at 4 + 1796 + 1680000 = 1681800. An
// index equal to the number of pages gives the stream's length.
size_t RawPageOffset(const std::vector<InputPage>& pages, size_t index) {
    size_t at = 4;
    for (size_t i = 0; i < index; ++i)
        at += sizeof(cups_page_header2_t) + pages[i].rows.size();
    return at;
}

std::vector<uint8_t> CompressedStream(const std::vector<InputPage>& pages) {
    FILE* file = std::tmpfile();
    cups_raster_t* raster = cupsRasterOpen(fileno(file), CUPS_RASTER_WRITE_COMPRESSED);
    // Taken by value because libcups wants writable pointers to the header and the pixels.
    for (InputPage page : pages) {
        if (cupsRasterWriteHeader2(raster, &page.header) == 0)
            throw std::runtime_error("libcups refused the test page's header");
        cupsRasterWritePixels(raster, page.rows.data(), static_cast<unsigned>(page.rows.size()));
    }
    // Closing the raster leaves the descriptor open, so the file can still be read back and closed
    // below.
    cupsRasterClose(raster);
    std::vector<uint8_t> bytes = ReadAll(file);
    std::fclose(file);
    return bytes;
}

std::vector<OutputPage> ReadStream(const std::vector<uint8_t>& bytes) {
    std::vector<OutputPage> pages;
    MemoryReader reader{&bytes};
    cups_raster_t* raster = cupsRasterOpenIO(&MemoryReader::Read, &reader, CUPS_RASTER_READ);
    if (raster == nullptr)
        return pages;
    OutputPage page;
    while (cupsRasterReadHeader2(raster, &page.header) != 0) {
        const unsigned line = page.header.cupsBytesPerLine;
        page.rows.assign(size_t{line} * page.header.cupsHeight, 0);
        page.rowsRead = 0;
        while (page.rowsRead < page.header.cupsHeight &&
               cupsRasterReadPixels(raster, page.rows.data() + size_t{line} * page.rowsRead,
                                    line) == line) {
            ++page.rowsRead;
        }
        // Drops the zero-filled rest, a partly read row included, so rows holds complete rows
        // only.
        page.rows.resize(size_t{line} * page.rowsRead);
        pages.push_back(page);
        // After a short page there is no telling where a next header would start.
        if (page.rowsRead < page.header.cupsHeight)
            break;
    }
    cupsRasterClose(raster);
    return pages;
}

FilterRun RunFilterOn(const std::vector<uint8_t>& input, const FilterOptions& options,
                      bool cancelled, unsigned workers) {
    FILE* in = FileOf(input);
    FILE* out = std::tmpfile();
    std::ostringstream messages;
    // Set before the filter starts, so a cancelled run is already cancelled at its first check.
    const volatile std::sig_atomic_t flag = cancelled ? 1 : 0;
    FilterJob job{fileno(in), fileno(out), options, &messages, &flag, workers};
    FilterRun run;
    run.exitCode = RunFilter(job);
    run.messages = messages.str();
    run.output = ReadAll(out);
    std::fclose(in);
    std::fclose(out);
    return run;
}

std::vector<uint8_t> ReferenceRows(const cli::RgbImage& image, const FilterOptions& options) {
    cli::TransformChoice choice;
    choice.engine = options.engine;
    // A path counts only if its kind is selected; one left over in the options is ignored.
    choice.printerProfile = options.transform == TransformKind::kProfile ? options.profile : "";
    choice.transformFile = options.transform == TransformKind::kFile ? options.transformFile : "";
    std::string description;
    const cli::TransformPtr transform =
        cli::MakeTransform(cli::LoadTransformImage(choice, &description));
    const screens::MatrixSet set = screens::LoadMatrixSet(options.screen);
    const ThresholdMatrixSet matrices = screens::ToLibrarySet(set);

    const uint32_t w = image.width, h = image.height;
    const size_t rowBytes = (size_t{w} + 7) / 8, planeSize = rowBytes * h;
    std::vector<uint8_t> planes(planeSize * 4, 0);
    std::vector<uint8_t> rgb = image.pixels;
    if (!options.blackOnly) {
        TranslateRGBBitmapToBinary(transform.get(), rgb.data(), 1, int32_t(w), int32_t(h),
                                   int32_t(w * 3), planes.data(), 4, &matrices, 0);
    } else {
        // 32-bit B, G, R, 0 pixels, top-down.
        std::vector<uint8_t> bgrx(size_t{w} * h * 4, 0);
        for (size_t i = 0; i < size_t{w} * h; ++i) {
            bgrx[i * 4] = rgb[i * 3 + 2], bgrx[i * 4 + 1] = rgb[i * 3 + 1];
            bgrx[i * 4 + 2] = rgb[i * 3];
        }
        struct {
            BITMAPINFOHEADER header;
            uint8_t table[1024];
        } info{};
        // The negative height marks the rows as top-down. At four bytes a pixel they need no
        // padding to a 4-byte boundary.
        info.header = {
            sizeof(BITMAPINFOHEADER), int32_t(w), -int32_t(h), 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        const RECTL whole{0, 0, int32_t(w), int32_t(h)};
        PlaneSurface surface{int32_t(w), int32_t(h), int32_t(rowBytes), 0, 0, {}};
        // Only K gets a buffer, so the C, M and Y bytes keep their initial zeros in the rows built
        // below.
        surface.planes[3] = planes.data() + 3 * planeSize;
        TranslateStretchRGBBitmapToGrayBinary(transform.get(), bgrx.data(), &info.header, &whole,
                                              &whole, &surface, &whole, &matrices, 0);
    }
    std::vector<uint8_t> rows;
    // Planes lie one after the other, the filter's rows interleave them. At 613 x 500 a plane row
    // is 77 bytes and a plane 38500, so K of row 2 moves from offset 115654 to 2 * 308 + 231 =
    // 847.
    for (uint32_t y = 0; y < h; ++y) {
        for (size_t p = 0; p < 4; ++p) {
            const uint8_t* row = planes.data() + p * planeSize + y * rowBytes;
            rows.insert(rows.end(), row, row + rowBytes);
        }
    }
    return rows;
}

}  // namespace veldrina::cups::test
