// Images in and out of the `veldrina` command: PNG and JPEG input as 8-bit RGB (decoded by
// image_reader.h), PNG output as RGB or as a 1-bit two-colour separation.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace veldrina::cli {

struct RgbImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;  // R, G, B per pixel, rows top to bottom, no padding

    uint8_t* At(uint32_t x, uint32_t y) { return &pixels[(size_t{y} * width + x) * 3]; }
    const uint8_t* At(uint32_t x, uint32_t y) const { return &pixels[(size_t{y} * width + x) * 3]; }
};

// Images wider or taller than this are refused before decoding, whatever the pixel limit.
constexpr uint32_t kMaxImageSide = 65535;
// The default pixel limit (--max-pixels): an A3 page at 1200 dpi, 14032 x 19843.
constexpr uint64_t kDefaultMaxPixels = uint64_t{14032} * 19843;

// Decodes a whole PNG or JPEG file as ImageReader does (image_reader.h), with its checks; throws
// std::runtime_error naming the file and the fault for a missing, unknown, corrupt or oversized
// file.
RgbImage ReadImage(const std::filesystem::path& path, uint64_t maxPixels = kDefaultMaxPixels);

// Writes an 8-bit RGB PNG. Throws std::runtime_error when it cannot.
void WriteRgbPng(const std::filesystem::path& path, const RgbImage& image);

// Writes a 1-bit PNG from rows of packed bits (leftmost pixel in the most significant bit, as the
// library's planes hold them), showing 0 as `paper` and 1 as `ink`.
void WriteBitPng(const std::filesystem::path& path, uint32_t width, uint32_t height,
                 const uint8_t* rows, size_t rowBytes, std::array<uint8_t, 3> paper,
                 std::array<uint8_t, 3> ink);

// Writes an 8-bit RGB JPEG of the given quality (1..100). Used to make test inputs.
void WriteJpeg(const std::filesystem::path& path, const RgbImage& image, int quality);

}  // namespace veldrina::cli
