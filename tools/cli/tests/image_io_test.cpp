// Inputs in the forms people have them: gray, palette and alpha PNGs, gray JPEGs; all arrive as
// 8-bit RGB, transparency over white paper.
#include <png.h>

#include <jpeglib.h>
#include <cstdio>
#include <cstring>

#include <algorithm>

#include "cli_support.h"
#include "image_reader.h"

namespace veldrina::cli::test {
namespace {

// Input images are written with libpng and libjpeg into the test's directory, read back through
// ReadImage and compared with the RGB bytes they should become. Most PNG pixels must match
// exactly, while the half-transparent pixel and the JPEG may be off by one. The 8-bit PNGs with
// gray or alpha go through libpng's simplified writer here; the 16-bit PNG and the gray JPEG use
// the row-by-row interfaces, whose calls must keep their order.
void WriteSimplePng(const std::filesystem::path& path, uint32_t width, uint32_t height,
                    uint32_t format, const std::vector<uint8_t>& pixels) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    // libpng requires the struct zeroed and its version set before the write call, which otherwise
    // fails.
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = format;
    // A row stride of 0 means tightly packed rows, so pixels must hold width x channels bytes for
    // each row.
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr))
        << image.message;
}

TEST_F(CliTest, GrayAndAlphaPngsArriveAsRgbOverWhite) {
    WriteSimplePng(dir_ / "gray.png", 3, 1, PNG_FORMAT_GRAY, {0, 128, 255});
    EXPECT_EQ(ReadImage(dir_ / "gray.png").pixels,
              (std::vector<uint8_t>{0, 0, 0, 128, 128, 128, 255, 255, 255}));

    // Opaque red, transparent blue, half-transparent black.
    WriteSimplePng(dir_ / "alpha.png", 3, 1, PNG_FORMAT_RGBA,
                   {255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 0, 128});
    const RgbImage alpha = ReadImage(dir_ / "alpha.png");
    ASSERT_EQ(alpha.pixels.size(), 9u);
    EXPECT_EQ(alpha.pixels[0], 255);
    EXPECT_EQ(alpha.pixels[1], 0);
    EXPECT_EQ(alpha.pixels[3] + alpha.pixels[4] + alpha.pixels[5], 3 * 255);
    // Black at alpha 128 over white leaves 255 x (255 - 128) / 255 = 127.
    EXPECT_NEAR(alpha.pixels[6], 127, 1);

    const std::array<uint8_t, 3> paper{255, 255, 255}, ink{10, 20, 30};
    // The top three bits of each byte are one row: 0xA0 gives 1 0 1 and 0x40 gives 0 1 0, where a
    // set bit picks ink and a clear one paper.
    const uint8_t bits[2] = {0xA0, 0x40};  // a 3 x 2 one-bit palette image
    WriteBitPng(dir_ / "bits.png", 3, 2, bits, 1, paper, ink);
    const RgbImage palette = ReadImage(dir_ / "bits.png");
    EXPECT_EQ(palette.pixels, (std::vector<uint8_t>{10, 20, 30, 255, 255, 255, 10, 20, 30,  //
                                                    255, 255, 255, 10, 20, 30, 255, 255, 255}));
}

TEST_F(CliTest, SixteenBitPngKeepsItsStoredValues) {
    FILE* file = std::fopen((dir_ / "deep.png").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, 2, 1, 16, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // PNG stores 16-bit samples high byte first: 2 pixels x 3 channels x 2 bytes = 12. The high
    // byte must survive unrounded: 0x40FF arrives as 0x40, though 16639 / 257 would round to 0x41.
    uint8_t row[12] = {0x80, 0x00, 0x40, 0xFF, 0xFF, 0xFF, 0x00, 0x10, 0x12, 0x34, 0xC0, 0x00};
    png_write_row(png, row);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes the buffered bytes, which must be in the file before ReadImage opens it.
    std::fclose(file);
    // No gamma is applied: a stored half stays half, as in an 8-bit file.
    EXPECT_EQ(ReadImage(dir_ / "deep.png").pixels,
              (std::vector<uint8_t>{0x80, 0x40, 0xFF, 0x00, 0x12, 0xC0}));
}

void WriteRgbaPng(const std::filesystem::path& path, uint32_t width, uint32_t height, int interlace,
                  std::vector<uint8_t> pixels) {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, interlace,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_bytep> rows(height);
    for (uint32_t y = 0; y < height; ++y)
        rows[y] = &pixels[size_t{y} * width * 4];
    png_write_image(png, rows.data());  // every pass of an interlaced image
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// An interlaced image is complete only after its last pass; its rows still arrive in order, in
// bands of any height, as those of the same image stored row by row.
TEST_F(CliTest, InterlacedPngArrivesAsTheSameRows) {
    const uint32_t width = 13, height = 11;
    std::vector<uint8_t> pixels(size_t{width} * height * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 37 + i / 4 * 11);
    WriteRgbaPng(dir_ / "rows.png", width, height, PNG_INTERLACE_NONE, pixels);
    WriteRgbaPng(dir_ / "adam7.png", width, height, PNG_INTERLACE_ADAM7, pixels);
    std::vector<uint8_t> decoded[2];
    const char* names[2] = {"rows.png", "adam7.png"};
    for (int f = 0; f < 2; ++f) {
        ImageReader reader(dir_ / names[f], kDefaultMaxPixels);
        ASSERT_EQ(reader.Width(), width);
        ASSERT_EQ(reader.Height(), height);
        decoded[f].resize(size_t{width} * height * 3);
        for (uint32_t y = 0; y < height; y += 4) {
            reader.ReadRows(&decoded[f][size_t{y} * width * 3], size_t{width} * 3,
                            std::min(4u, height - y));
        }
        reader.Finish();
    }
    EXPECT_EQ(decoded[0], decoded[1]);
    EXPECT_EQ(decoded[1], ReadImage(dir_ / "rows.png").pixels);
    EXPECT_NE(std::count(decoded[1].begin(), decoded[1].end(), decoded[1][0]),
              std::ptrdiff_t(decoded[1].size()));
}

TEST_F(CliTest, GrayJpegArrivesAsRgb) {
    FILE* file = std::fopen((dir_ / "gray.jpg").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    // The error manager has to be in place before jpeg_create_compress, which may already report
    // through it.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = 16;
    info.image_height = 8;
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    // The defaults depend on in_color_space, so that is set first; the quality follows, or the
    // defaults would overwrite it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(16, 90);
    // jpeg_write_scanlines advances next_scanline, which ends the loop; the same row is sent for
    // all 8 lines.
    while (info.next_scanline < 8) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);

    const RgbImage image = ReadImage(dir_ / "gray.jpg");
    ASSERT_EQ(image.width, 16u);
    ASSERT_EQ(image.height, 8u);
    for (uint8_t v : image.pixels)
        EXPECT_NEAR(v, 90, 1);
}

}  // namespace
}  // namespace veldrina::cli::test
