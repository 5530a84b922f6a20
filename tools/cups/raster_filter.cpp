/*
 * Turns one CUPS raster stream into another, page by page: the header is checked and rewritten,
 * then the pixel rows pass through the workers in groups of bands and leave as rows of four 1-bit
 * planes. The transform, the screens and the workers are built before the input is opened, so a
 * bad option ends the job before a byte of output exists. Within a group the order is fixed: fill
 * the bands, convert them together, write them by index. Output errors are remembered in the
 * writer and surface in the next call that checks them, at the latest in the closing flush.
 */
#include "raster_filter.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "band_workers.h"
#include "page_format.h"
#include "raster_input.h"
#include "threshold_matrix.h"
#include "transform_source.h"

namespace veldrina::cups {

namespace {

class RasterOutput {
  public:
    explicit RasterOutput(int fd) : fd_(fd) {
        // Opening already writes the synchronisation word through Write, which may set errno_.
        // Done in the constructor's body, this comes after errno_ has its initial 0; in the
        // initializer list, that 0 would be stored later and wipe the error. The library keeps
        // this pointer, hence no copying.
        raster_ = cupsRasterOpenIO(&RasterOutput::Write, this, CUPS_RASTER_WRITE_COMPRESSED);
    }
    ~RasterOutput() { Close(); }
    RasterOutput(const RasterOutput&) = delete;
    RasterOutput& operator=(const RasterOutput&) = delete;

    bool StartPage(cups_page_header2_t* header) {
        // errno_ is never reset, so one failed write makes every later StartPage, WriteRow and
        // Close report failure, even where libcups itself returns success.
        return raster_ != nullptr && cupsRasterWriteHeader2(raster_, header) != 0 && errno_ == 0;
    }
    bool WriteRow(const uint8_t* bytes, size_t length) {
        return cupsRasterWritePixels(raster_, const_cast<uint8_t*>(bytes),
                                     static_cast<unsigned>(length)) == length &&
               errno_ == 0;
    }
    // Flushes what libcups still holds; false when that fails.
    bool Close() {
        if (raster_ != nullptr) {
            cupsRasterClose(raster_);
            // Clearing the pointer lets the destructor call Close again after an explicit call
            // without closing the stream twice. The descriptor itself stays open, as it belongs to
            // the caller.
            raster_ = nullptr;
        }
        return errno_ == 0;
    }
    std::string Problem() const {
        return std::string("cannot write the output: ") +
               (errno_ != 0 ? std::strerror(errno_) : "libcups refused the page");
    }

  private:
    static ssize_t Write(void* self, unsigned char* buffer, size_t length) {
        auto* output = static_cast<RasterOutput*>(self);
        size_t done = 0;
        // A pipe may take only part of the buffer: of 8192 bytes it may accept 4096, and the next
        // turn offers the remaining 4096 from that offset. libcups sees either the full length or
        // -1.
        while (done < length) {
            const ssize_t n = write(output->fd_, buffer + done, length - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // A write that returns 0 sets no errno, so EIO stands in; errno_ must be nonzero
                // after any failure because the other methods test it.
                output->errno_ = n < 0 ? errno : EIO;
                return -1;
            }
            done += size_t(n);
        }
        return static_cast<ssize_t>(length);
    }

    int fd_;
    cups_raster_t* raster_ = nullptr;
    int errno_ = 0;
};

const char* TransformText(const FilterOptions& o) {
    switch (o.transform) {
        case TransformKind::kProfile:
            return "printer profile";
        case TransformKind::kFile:
            return "transform file";
        default:
            return "built-in printer model";
    }
}

}  // namespace

int RunFilter(const FilterJob& job) {
    std::ostream& log = *job.messages;
    const auto fail = [&](const std::string& text) {
        log << "ERROR: " << text << std::endl;
        return 1;
    };
    const auto cancelled = [&] { return job.cancelled != nullptr && *job.cancelled != 0; };

    // Everything that can go wrong with the transform and the screens before reading any page.
    std::vector<uint8_t> image;
    std::string description;
    try {
        cli::TransformChoice choice;
        // For the built-in model neither path is set, and that is how the loader is told to use
        // it.
        if (job.options.transform == TransformKind::kProfile)
            choice.printerProfile = job.options.profile;
        if (job.options.transform == TransformKind::kFile)
            choice.transformFile = job.options.transformFile;
        choice.engine = job.options.engine;
        image = cli::LoadTransformImage(choice, &description);
    } catch (const std::exception& e) {
        return fail(std::string(TransformText(job.options)) + ": " + e.what());
    }
    screens::MatrixSet screens;
    ThresholdMatrixSet matrices{};
    try {
        screens = screens::LoadMatrixSet(job.options.screen);
        matrices = screens::ToLibrarySet(screens);
    } catch (const std::exception& e) {
        return fail(std::string("screens: ") + e.what());
    }
    // Held by pointer so that construction can fail inside the try block while the workers live on
    // for all pages.
    std::unique_ptr<BandWorkers> workers;
    try {
        workers = std::make_unique<BandWorkers>(image, matrices, job.options.blackOnly,
                                                job.workers != 0 ? job.workers : DefaultWorkers());
    } catch (const std::exception& e) {
        return fail(std::string(TransformText(job.options)) + ": " + e.what());
    }
    log << "INFO: Printing through the " << description << ", " << screens.kind << " screens"
        << (job.options.blackOnly ? ", black only" : "") << std::endl;

    RasterInput input(job.input);
    if (!input.Opened())
        return fail("the input is not CUPS raster (or is empty)");
    RasterOutput output(job.output);

    cups_page_header2_t header;
    std::vector<uint8_t> band;
    for (unsigned page = 1;; ++page) {
        const RasterInput::Next next = input.NextPage(&header);
        // Reaching the end before any page is also a success: the output is then closed with no
        // page in it.
        if (next == RasterInput::Next::kEnd)
            break;
        if (next == RasterInput::Next::kDamaged) {
            return fail("page " + std::to_string(page) +
                        ": the page header is missing, cut "
                        "short or refused (zero width or height, inconsistent sizes): " +
                        input.Problem());
        }
        PageFormat format;
        std::string problem;
        if (!ReadPageFormat(header, &format, &problem))
            return fail("page " + std::to_string(page) + ": " + problem);

        log << "INFO: Page " << page << ": " << format.width << " x " << format.height
            << " pixels at " << header.HWResolution[0] << " x " << header.HWResolution[1] << " dpi"
            << std::endl;
        // The input header is kept unchanged beside the new one, since its copy count is still
        // needed for the PAGE: line.
        cups_page_header2_t outHeader = MakeOutputHeader(header);
        if (!output.StartPage(&outHeader))
            return fail(output.Problem());

        const uint32_t bandRows = BandRows(format.width);
        workers->StartPage(format, bandRows);
        // A group of bands, one per worker, is read, converted side by side and written in order.
        for (uint64_t y = 0; y < format.height;) {
            unsigned filled = 0;
            std::string stop;  // why the page ends after this group
            bool cancel = false;
            // With 4 workers, 64 rows a band and 1000 rows, three groups take 256 rows each up to
            // row 768; the last group takes 64, 64, 64 and 40.
            for (; filled < workers->Count() && y < format.height; ++filled) {
                if (cancelled()) {
                    cancel = true;
                    break;
                }
                Band& band = workers->At(filled);
                band.rows = static_cast<uint32_t>(std::min<uint64_t>(bandRows, format.height - y));
                band.firstRow = y;
                if (!input.ReadRows(band.input.data(), format.inputRowBytes * band.rows)) {
                    stop = "page " + std::to_string(page) + " ends within rows " +
                           std::to_string(y) + " to " + std::to_string(y + band.rows - 1) + " of " +
                           std::to_string(format.height) + ": " + input.Problem();
                    break;
                }
                // y moves on only after a complete read, so a cut band is not counted in filled
                // and its rows are never converted. After a cancel, y is therefore the first row
                // not printed.
                y += band.rows;
            }
            // The whole bands read before a cut or a cancel are printed all the same.
            workers->Convert(filled);
            for (unsigned i = 0; i < filled; ++i) {
                const Band& band = workers->At(i);
                // Bands are checked in order as they are written, so those before the failed one
                // are already in the output.
                if (band.word == 0) {
                    return fail("page " + std::to_string(page) +
                                ": the library could not convert rows " +
                                std::to_string(band.firstRow) + " to " +
                                std::to_string(band.firstRow + band.rows - 1) +
                                " through this transform (result 0)");
                }
                // The plane loop must be the inner one, as a header line covers all four planes of
                // a row. At 1275 pixels a plane row is 160 bytes, so each output row is C, M, Y
                // and K in turn, 640 bytes.
                for (uint32_t r = 0; r < band.rows; ++r) {
                    for (int plane = 0; plane < 4; ++plane) {
                        if (!output.WriteRow(workers->Converter(i).PlaneRow(plane, r),
                                             format.planeRowBytes))
                            return fail(output.Problem());
                    }
                }
            }
            if (!stop.empty())
                return fail(stop);
            if (cancel) {
                output.Close();
                log << "INFO: Job cancelled: stopped on page " << page << " at row " << y
                    << std::endl;
                return 1;
            }
        }
        // Reached only once every row is written, so a cut or cancelled page is not reported as
        // printed. A copy count of 0 is reported as 1.
        log << "PAGE: " << page << " " << (header.NumCopies > 0 ? header.NumCopies : 1)
            << std::endl;
    }
    // Compressed data may still sit in the library's buffer, so a full disk or closed pipe can
    // show up only here.
    if (!output.Close())
        return fail(output.Problem());
    return 0;
}

}  // namespace veldrina::cups
