// PNG through libpng, JPEG through libjpeg, one row at a time. Both libraries report errors by
// long jumps; every call into them is made from a function that set the jump point itself and
// that turns the jump into an exception once it is back in its own frame.
#include "image_reader.h"

#include "byte_size.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "jpeg_error.h"

namespace veldrina::cli {

namespace fs = std::filesystem;

// A deflate stream spends at least two bits on a match of 258 bytes.
constexpr uint64_t kPngMostExpansion = 1032;
// A Huffman-coded JPEG spends at least one bit on each 8 x 8 block of its full-resolution
// component (progressive DC scan; two in a sequential one): at most 512 pixels a byte. Files
// are allowed eight times that before they are refused as claiming more than they hold.
constexpr uint64_t kJpegMostPixelsPerByte = 512 * 8;

void CheckPixelLimit(const std::string& what, uint64_t width, uint64_t height, uint64_t maxPixels) {
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    if (width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide) {
        throw std::runtime_error(what + " size " + size + " is outside 1.." +
                                 std::to_string(kMaxImageSide) + " a side");
    }
    if (width * height > maxPixels) {  // both at most 65535: no overflow
        throw std::runtime_error(what + " size " + size + " is " + std::to_string(width * height) +
                                 " pixels, above the limit of " + std::to_string(maxPixels) +
                                 " pixels (--max-pixels)");
    }
}

namespace {

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

void ComposeOverWhite(const uint8_t* rgba, uint8_t* rgb, uint32_t width) {
    for (uint32_t x = 0; x < width; ++x, rgba += 4, rgb += 3) {
        const uint32_t alpha = rgba[3];
        for (size_t c = 0; c < 3; ++c) {
            // c a + 255 (1 - a), rounded.
            rgb[c] = static_cast<uint8_t>((rgba[c] * alpha + 255 * (255 - alpha) + 127) / 255);
        }
    }
}

}  // namespace

class ImageReader::Decoder {
  public:
    Decoder(const fs::path& path, FilePtr file, uint64_t fileSize)
        : path_(path.string()), file_(std::move(file)), fileSize_(fileSize) {}
    virtual ~Decoder() = default;
    virtual void ReadRows(uint8_t* out, size_t stride, uint32_t count) = 0;
    virtual void Finish() = 0;

    uint32_t width = 0;
    uint32_t height = 0;

  protected:
    [[noreturn]] void Fail(const std::string& fault) const {
        throw std::runtime_error(path_ + ": " + fault);
    }

    void CheckClaim(uint64_t maxPixels) const {
        try {
            CheckPixelLimit("image", width, height, maxPixels);
        } catch (const std::exception& e) {
            Fail(e.what());
        }
    }

    std::string path_;
    FilePtr file_;
    uint64_t fileSize_;
    uint32_t row_ = 0;  // rows delivered so far
};

namespace {

class PngDecoder : public ImageReader::Decoder {
  public:
    PngDecoder(const fs::path& path, FilePtr file, uint64_t fileSize, uint64_t maxPixels)
        : Decoder(path, std::move(file), fileSize) {
        state_.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &fault_, OnError, OnWarning);
        state_.info = state_.png ? png_create_info_struct(state_.png) : nullptr;
        if (!state_.png || !state_.info)
            Fail("out of memory");
        if (setjmp(png_jmpbuf(png_)))
            Fail(fault_);
        png_init_io(png_, file_.get());
        png_read_info(png_, info_);
        width = png_get_image_width(png_, info_);
        height = png_get_image_height(png_, info_);
        CheckClaim(maxPixels);
        // The filtered rows alone, without their filter bytes, are what the data must inflate to.
        const uint64_t bits =
            uint64_t{png_get_channels(png_, info_)} * png_get_bit_depth(png_, info_);
        const uint64_t rawBytes = (uint64_t{width} * bits + 7) / 8 * height;
        if (rawBytes > kPngMostExpansion * fileSize_) {
            Fail("the header claims " + std::to_string(width) + " x " + std::to_string(height) +
                 " pixels, " + std::to_string(rawBytes) + " bytes of pixel data, more than its " +
                 std::to_string(fileSize_) + " bytes can hold (PNG data expands at most " +
                 std::to_string(kPngMostExpansion) + " times); the file is damaged");
        }
        alpha_ = (png_get_color_type(png_, info_) & PNG_COLOR_MASK_ALPHA) != 0 ||
                 png_get_valid(png_, info_, PNG_INFO_tRNS) != 0;
        png_set_expand(png_);  // palette to RGB, gray below 8 bits to 8, transparency to alpha
        png_set_strip_16(png_);
        png_set_gray_to_rgb(png_);
        passes_ = png_set_interlace_handling(png_);
        png_read_update_info(png_, info_);
        const size_t pixelBytes = alpha_ ? 4 : 3;
        if (png_get_rowbytes(png_, info_) != size_t{width} * pixelBytes)
            Fail("PNG pixel format not understood");
        // An interlaced image is complete only after its last pass, so it is decoded whole (its
        // size checked above); any other one a row at a time, straight into the caller's rows
        // unless alpha must be composed first.
        if (passes_ > 1) {
            decoded_.resize(
                CheckedBytes(uint64_t{width} * height, pixelBytes, "interlaced PNG image"));
            rowPointers_.resize(height);
            for (uint32_t y = 0; y < height; ++y)
                rowPointers_[y] = &decoded_[size_t{y} * width * pixelBytes];
        } else if (alpha_) {
            decoded_.resize(size_t{width} * pixelBytes);
        }
    }

    void ReadRows(uint8_t* out, size_t stride, uint32_t count) override {
        if (setjmp(png_jmpbuf(png_)))
            Fail(fault_);
        if (passes_ > 1 && row_ == 0)
            png_read_image(png_, rowPointers_.data());
        const size_t pixelBytes = alpha_ ? 4 : 3;
        for (uint32_t i = 0; i < count; ++i, ++row_) {
            uint8_t* rgb = out + size_t{i} * stride;
            const uint8_t* row = rgb;
            if (passes_ > 1) {
                row = &decoded_[size_t{row_} * width * pixelBytes];
            } else {
                png_read_row(png_, alpha_ ? decoded_.data() : rgb, nullptr);
                row = alpha_ ? decoded_.data() : rgb;
            }
            if (alpha_) {
                ComposeOverWhite(row, rgb, width);
            } else if (row != rgb) {
                std::memcpy(rgb, row, size_t{width} * 3);
            }
        }
    }

    void Finish() override {
        if (setjmp(png_jmpbuf(png_)))
            Fail(fault_);
        png_read_end(png_, nullptr);
    }

  private:
    static void OnError(png_structp png, png_const_charp message) {
        *static_cast<std::string*>(png_get_error_ptr(png)) =
            std::string("corrupt PNG file: ") + message;
        png_longjmp(png, 1);
    }
    static void OnWarning(png_structp, png_const_charp) {}

    // Destroyed also when the constructor throws.
    struct State {
        png_structp png = nullptr;
        png_infop info = nullptr;
        ~State() { png_destroy_read_struct(&png, &info, nullptr); }
    };

    std::string fault_ = "corrupt PNG file";
    State state_;
    png_structp& png_ = state_.png;
    png_infop& info_ = state_.info;
    bool alpha_ = false;  // RGBA rows, to be composed over white
    int passes_ = 1;
    std::vector<uint8_t> decoded_;
    std::vector<png_bytep> rowPointers_;
};

// Level -1 is a warning: corrupt or missing data that libjpeg would otherwise paper over with
// made-up pixels. It is an error here. Higher levels are trace messages.
void OnJpegMessage(j_common_ptr info, int level) {
    if (level < 0)
        OnJpegError(info);
}

class JpegDecoder : public ImageReader::Decoder {
  public:
    JpegDecoder(const fs::path& path, FilePtr file, uint64_t fileSize, uint64_t maxPixels)
        : Decoder(path, std::move(file), fileSize) {
        if (setjmp(error_.jump))
            Fail(std::string("corrupt JPEG file: ") + error_.message);
        jpeg_stdio_src(&info_, file_.get());
        jpeg_read_header(&info_, TRUE);
        width = info_.image_width;
        height = info_.image_height;
        CheckClaim(maxPixels);
        // Arithmetic coding has no such floor; its files are bounded by the pixel limit alone.
        const uint64_t pixels = uint64_t{width} * height;
        if (!info_.arith_code && pixels > kJpegMostPixelsPerByte * fileSize_) {
            Fail("the header claims " + std::to_string(width) + " x " + std::to_string(height) +
                 " pixels, more than its " + std::to_string(fileSize_) +
                 " bytes can hold (at most " + std::to_string(kJpegMostPixelsPerByte) +
                 " pixels a byte); the file is damaged");
        }
        if (info_.jpeg_color_space == JCS_CMYK || info_.jpeg_color_space == JCS_YCCK)
            Fail("CMYK JPEG files are not taken; give an RGB image");
        info_.out_color_space = JCS_RGB;  // gray is widened to RGB
        jpeg_start_decompress(&info_);
        if (info_.output_width != width || info_.output_height != height ||
            info_.output_components != 3) {
            Fail("JPEG pixel format not understood");
        }
    }

    void ReadRows(uint8_t* out, size_t stride, uint32_t count) override {
        if (setjmp(error_.jump))
            Fail(std::string("corrupt JPEG file: ") + error_.message);
        for (uint32_t i = 0; i < count; ++i, ++row_) {
            JSAMPROW row = out + size_t{i} * stride;
            if (jpeg_read_scanlines(&info_, &row, 1) != 1)
                Fail("corrupt JPEG file: fewer rows than its header claims");
        }
    }

    void Finish() override {
        if (setjmp(error_.jump))
            Fail(std::string("corrupt JPEG file: ") + error_.message);
        jpeg_finish_decompress(&info_);
    }

  private:
    // Created first and destroyed also when the constructor throws.
    struct State {
        jpeg_decompress_struct info{};
        JpegError error{};
        State() {
            info.err = jpeg_std_error(&error.manager);
            error.manager.error_exit = OnJpegError;
            error.manager.emit_message = OnJpegMessage;
            if (setjmp(error.jump))
                throw std::runtime_error(std::string("cannot start libjpeg: ") + error.message);
            jpeg_create_decompress(&info);
        }
        ~State() { jpeg_destroy_decompress(&info); }
    };

    State state_;
    jpeg_decompress_struct& info_ = state_.info;
    JpegError& error_ = state_.error;
};

}  // namespace

ImageReader::ImageReader(const fs::path& path, uint64_t maxPixels) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec || !fs::exists(status))
        throw std::runtime_error(path.string() + ": cannot open: " +
                                 (ec ? ec.message() : std::string("No such file or directory")));
    if (!fs::is_regular_file(status))
        throw std::runtime_error(path.string() + ": not a regular file");
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file)
        throw std::runtime_error(path.string() + ": cannot open: " + std::strerror(errno));
    const uint64_t fileSize = fs::file_size(path, ec);
    if (ec)
        throw std::runtime_error(path.string() + ": cannot open: " + ec.message());
    unsigned char magic[8] = {};
    const size_t got = std::fread(magic, 1, sizeof magic, file.get());
    std::rewind(file.get());
    if (got < 3)
        throw std::runtime_error(path.string() + ": too short to be a PNG or JPEG file");
    if (got == sizeof magic && png_sig_cmp(magic, 0, sizeof magic) == 0) {
        decoder_ = std::make_unique<PngDecoder>(path, std::move(file), fileSize, maxPixels);
    } else if (magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF) {
        decoder_ = std::make_unique<JpegDecoder>(path, std::move(file), fileSize, maxPixels);
    } else {
        throw std::runtime_error(path.string() + ": neither a PNG nor a JPEG file");
    }
}

ImageReader::~ImageReader() = default;

uint32_t ImageReader::Width() const {
    return decoder_->width;
}

uint32_t ImageReader::Height() const {
    return decoder_->height;
}

void ImageReader::ReadRows(uint8_t* out, size_t stride, uint32_t count) {
    decoder_->ReadRows(out, stride, count);
}

void ImageReader::Finish() {
    decoder_->Finish();
}

void MemoryRowSource::ReadRows(uint8_t* out, size_t stride, uint32_t count) {
    const size_t rowBytes = size_t{image_.width} * 3;
    for (uint32_t i = 0; i < count; ++i, ++next_, out += stride)
        std::memcpy(out, image_.At(0, next_), rowBytes);
}

RgbImage ReadImage(const fs::path& path, uint64_t maxPixels) {
    ImageReader reader(path, maxPixels);
    RgbImage image{reader.Width(), reader.Height(), {}};
    image.pixels.resize(CheckedBytes(uint64_t{image.width} * image.height, 3, "image"));
    reader.ReadRows(image.pixels.data(), size_t{image.width} * 3, image.height);
    reader.Finish();
    return image;
}

}  // namespace veldrina::cli
