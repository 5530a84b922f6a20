// Whole-image writers, on top of PngWriter, and libjpeg's writer for test inputs.
#include "image_io.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "png_writer.h"

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "jpeg_error.h"

namespace veldrina::cli {

namespace {

// Lets FilePtr close the file on every way out of a function, including a throw.
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

}  // namespace

// Rows are tightly packed, so the stride is width x 3, widened to size_t before multiplying.
// Finish comes after the last row.
void WriteRgbPng(const std::filesystem::path& path, const RgbImage& image) {
    PngWriter writer = PngWriter::Rgb(path, image.width, image.height, kFastPngLevel);
    writer.WriteRows(image.pixels.data(), size_t{image.width} * 3, image.height);
    writer.Finish();
}

// The caller gives the stride in rowBytes, so rows may carry padding.
void WriteBitPng(const std::filesystem::path& path, uint32_t width, uint32_t height,
                 const uint8_t* rows, size_t rowBytes, std::array<uint8_t, 3> paper,
                 std::array<uint8_t, 3> ink) {
    PngWriter writer = PngWriter::TwoColour(path, width, height, paper, ink, kFastPngLevel);
    writer.WriteRows(rows, rowBytes, height);
    writer.Finish();
}

void WriteJpeg(const std::filesystem::path& path, const RgbImage& image, int quality) {
    FilePtr file(std::fopen(path.c_str(), "wb"));
    if (!file)
        throw std::runtime_error(path.string() + ": cannot create: " + std::strerror(errno));
    jpeg_compress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    // libjpeg's default handler ends the process, so it is replaced before any other library call.
    error.manager.error_exit = OnJpegError;
    // Errors in the calls below come back here, and the exception is thrown from this frame rather
    // than through libjpeg's C code. A jump skips destructors, so objects that need one belong
    // above this line, as `file` does.
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        throw std::runtime_error(path.string() + ": cannot write JPEG: " + error.message);
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file.get());
    info.image_width = image.width;
    info.image_height = image.height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Needs in_color_space set first, and sets a quality of its own, so jpeg_set_quality must
    // follow.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    // jpeg_write_scanlines advances next_scanline, which ends the loop.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row =
            const_cast<JSAMPROW>(&image.pixels[size_t{info.next_scanline} * image.width * 3]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
}

}  // namespace veldrina::cli
