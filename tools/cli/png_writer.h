// PNG output a band of rows at a time: 8-bit RGB, or 1-bit two-colour images from rows of
// packed bits (leftmost pixel in the most significant bit, as the library's planes hold them).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace veldrina::cli {

// zlib's fastest level: the command's outputs are large and mostly dots, which compress little
// better at higher levels for much more time.
constexpr int kFastPngLevel = 1;

class PngWriter {
  public:
    // 8-bit RGB, 3 bytes a pixel.
    static PngWriter Rgb(const std::filesystem::path& path, uint32_t width, uint32_t height,
                         int zlibLevel);
    // 1 bit a pixel, 0 shown as `paper` and 1 as `ink`.
    static PngWriter TwoColour(const std::filesystem::path& path, uint32_t width, uint32_t height,
                               std::array<uint8_t, 3> paper, std::array<uint8_t, 3> ink,
                               int zlibLevel);

    PngWriter(PngWriter&&) noexcept;
    PngWriter& operator=(PngWriter&&) noexcept;
    ~PngWriter();

    // The next `count` rows, each `stride` bytes after the one before.
    void WriteRows(const uint8_t* rows, size_t stride, uint32_t count);
    // After the last row: writes the end of the file and closes it. Throws when the rows written
    // are not the image's height, or the file cannot be written.
    void Finish();

    class State;

  private:
    explicit PngWriter(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace veldrina::cli
