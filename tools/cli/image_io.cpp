// PNG through libpng, JPEG through libjpeg. Both libraries report errors by long jumps; every
// path that can fail jumps back into the function that owns the decoder state, which cleans up
// and throws.
#include "image_io.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace veldrina::cli {

namespace {

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

FilePtr Open(const std::filesystem::path& path, const char* mode) {
    FilePtr file(std::fopen(path.c_str(), mode));
    if (!file) {
        throw std::runtime_error(path.string() + ": cannot " +
                                 (mode[0] == 'r' ? "open: " : "create: ") + std::strerror(errno));
    }
    return file;
}

void CheckSize(const std::filesystem::path& path, uint64_t width, uint64_t height) {
    if (width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide ||
        width * height > kMaxImagePixels) {
        throw std::runtime_error(path.string() + ": image size " + std::to_string(width) + " x " +
                                 std::to_string(height) + " is outside what the command takes (1 to " +
                                 std::to_string(kMaxImageSide) + " a side, " +
                                 std::to_string(kMaxImagePixels) + " pixels)");
    }
}

RgbImage ReadPng(const std::filesystem::path& path) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        const std::string why = image.message;
        png_image_free(&image);
        throw std::runtime_error(path.string() + ": not a readable PNG file: " + why);
    }
    try {
        CheckSize(path, image.width, image.height);
    } catch (...) {
        png_image_free(&image);
        throw;
    }
    image.format = PNG_FORMAT_RGB;  // alpha is composed over the background below
    RgbImage out{image.width, image.height, std::vector<uint8_t>(PNG_IMAGE_SIZE(image))};
    png_color white{255, 255, 255};
    if (!png_image_finish_read(&image, &white, out.pixels.data(), 0, nullptr)) {
        const std::string why = image.message;
        png_image_free(&image);
        throw std::runtime_error(path.string() + ": corrupt PNG file: " + why);
    }
    return out;
}

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void OnJpegError(j_common_ptr info) {
    auto* error = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, error->message);
    std::longjmp(error->jump, 1);
}

void OnJpegWarning(j_common_ptr, int) {}

RgbImage ReadJpegFile(const std::filesystem::path& path) {
    FilePtr file = Open(path, "rb");
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = OnJpegError;
    error.manager.emit_message = OnJpegWarning;
    // Everything that may be live at the jump is declared before it.
    RgbImage out;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        throw std::runtime_error(path.string() + ": corrupt JPEG file: " + error.message);
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file.get());
    jpeg_read_header(&info, TRUE);
    try {
        CheckSize(path, info.image_width, info.image_height);
    } catch (...) {
        jpeg_destroy_decompress(&info);
        throw;
    }
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
        jpeg_destroy_decompress(&info);
        throw std::runtime_error(path.string() + ": CMYK JPEG files are not taken; give an RGB image");
    }
    info.out_color_space = JCS_RGB;  // gray is widened to RGB
    jpeg_start_decompress(&info);
    out.width = info.output_width;
    out.height = info.output_height;
    out.pixels.resize(size_t{out.width} * out.height * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = &out.pixels[size_t{info.output_scanline} * out.width * 3];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return out;
}

// libpng's classic writer, for 1-bit palette images; its errors jump back here.
struct PngWriter {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngWriter() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

}  // namespace

RgbImage ReadImage(const std::filesystem::path& path) {
    unsigned char magic[8] = {};
    {
        FilePtr file = Open(path, "rb");
        const size_t got = std::fread(magic, 1, sizeof magic, file.get());
        if (got < 3) throw std::runtime_error(path.string() + ": too short to be a PNG or JPEG file");
    }
    if (png_sig_cmp(magic, 0, 8) == 0) return ReadPng(path);
    if (magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF) return ReadJpegFile(path);
    throw std::runtime_error(path.string() + ": neither a PNG nor a JPEG file");
}

void WriteRgbPng(const std::filesystem::path& path, const RgbImage& image) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = image.width;
    png.height = image.height;
    png.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr)) {
        const std::string why = png.message;
        png_image_free(&png);
        throw std::runtime_error(path.string() + ": cannot write PNG: " + why);
    }
}

void WriteBitPng(const std::filesystem::path& path, uint32_t width, uint32_t height,
                 const uint8_t* rows, size_t rowBytes, std::array<uint8_t, 3> paper,
                 std::array<uint8_t, 3> ink) {
    FilePtr file = Open(path, "wb");
    PngWriter writer;
    writer.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (writer.png) writer.info = png_create_info_struct(writer.png);
    if (!writer.png || !writer.info) throw std::runtime_error(path.string() + ": out of memory");
    if (setjmp(png_jmpbuf(writer.png))) {
        throw std::runtime_error(path.string() + ": cannot write PNG");
    }
    png_init_io(writer.png, file.get());
    png_set_IHDR(writer.png, writer.info, width, height, 1, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[2] = {{paper[0], paper[1], paper[2]}, {ink[0], ink[1], ink[2]}};
    png_set_PLTE(writer.png, writer.info, palette, 2);
    png_write_info(writer.png, writer.info);
    for (uint32_t y = 0; y < height; ++y) {
        png_write_row(writer.png, const_cast<png_bytep>(rows + size_t{y} * rowBytes));
    }
    png_write_end(writer.png, nullptr);
}

void WriteJpeg(const std::filesystem::path& path, const RgbImage& image, int quality) {
    FilePtr file = Open(path, "wb");
    jpeg_compress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = OnJpegError;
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
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&image.pixels[size_t{info.next_scanline} * image.width * 3]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
}

}  // namespace veldrina::cli
