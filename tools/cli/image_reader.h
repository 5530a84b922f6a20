// PNG and JPEG input, decoded row by row into 8-bit RGB, with every size the file's header
// claims checked before anything is allocated for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "image_io.h"

namespace veldrina::cli {

// Where rows of 8-bit RGB come from: a file being decoded, or an image already in memory.
class RgbRowSource {
  public:
    virtual ~RgbRowSource() = default;
    virtual uint32_t Width() const = 0;
    virtual uint32_t Height() const = 0;
    // Delivers the next `count` rows, R, G, B per pixel, each row `stride` bytes after the one
    // before (stride >= 3 x Width). Throws std::runtime_error naming the fault.
    virtual void ReadRows(uint8_t* out, size_t stride, uint32_t count) = 0;
    // After the last row: checks what follows the pixels, where there is anything to check.
    virtual void Finish() {}
};

// Decodes a PNG or JPEG file (told apart by their first bytes, not by the file name): gray,
// palette, 16-bit and alpha images arrive as 8-bit RGB (alpha composed over white), samples keep
// their stored values, 16-bit ones their high byte.
//
// The constructor reads only the header. It refuses, with std::runtime_error naming the file,
// the fault and the limit: anything but a regular file; an unknown format; a width or height of
// 0 or above kMaxImageSide; more than `maxPixels` pixels; and a header claiming more pixels than
// the file's size can hold (a PNG's deflate stream expands at most 1032 times; a JPEG's Huffman
// code spends at least a bit on every 8 x 8 block, here taken with eight times that margin).
// Corrupt data found while decoding, libjpeg's warnings included, is an error too.
class ImageReader : public RgbRowSource {
  public:
    ImageReader(const std::filesystem::path& path, uint64_t maxPixels);
    ~ImageReader() override;

    uint32_t Width() const override;
    uint32_t Height() const override;
    void ReadRows(uint8_t* out, size_t stride, uint32_t count) override;
    // Reads the rest of the file, so that damage after the pixels is found too.
    void Finish() override;

    class Decoder;

  private:
    std::unique_ptr<Decoder> decoder_;
};

// Rows of an image in memory.
class MemoryRowSource : public RgbRowSource {
  public:
    explicit MemoryRowSource(const RgbImage& image) : image_(image) {}
    uint32_t Width() const override { return image_.width; }
    uint32_t Height() const override { return image_.height; }
    void ReadRows(uint8_t* out, size_t stride, uint32_t count) override;

  private:
    const RgbImage& image_;
    uint32_t next_ = 0;
};

// Throws std::runtime_error, naming `what` and the limit, unless 1 <= width, height <=
// kMaxImageSide and width x height <= maxPixels. The command checks its input, its --scale size
// and its --stretch surface with it.
void CheckPixelLimit(const std::string& what, uint64_t width, uint64_t height, uint64_t maxPixels);

}  // namespace veldrina::cli
