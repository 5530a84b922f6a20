// libpng's classic writer. Its errors jump back into the method that made the call, which throws.
#include "png_writer.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace veldrina::cli {

// Writes a PNG from top to bottom, either as 8-bit RGB or as a two-colour palette image. A factory
// opens the file and has Start write the header; WriteRows then appends rows and counts them, and
// Finish accepts nothing but the full height before it ends and closes the file. On a libpng error
// OnError stores the message in fault_ and jumps to the setjmp of the running method, which
// throws. Each method sets that point anew, since a jump into a frame that has returned is
// undefined.
class PngWriter::State {
  public:
    State(const std::filesystem::path& path, uint32_t height)
        : path_(path.string()), height_(height) {
        file_ = std::fopen(path_.c_str(), "wb");
        if (!file_)
            throw std::runtime_error(path_ + ": cannot create: " + std::strerror(errno));
        // libpng keeps the address of fault_, so a State must not move in memory; PngWriter holds
        // it by pointer and can itself be moved.
        png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &fault_, OnError, OnWarning);
        info = png ? png_create_info_struct(png) : nullptr;
        if (!png || !info)
            Fail("out of memory");
    }
    ~State() {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        if (file_)
            std::fclose(file_);
    }

    [[noreturn]] void Fail(const std::string& why) const {
        throw std::runtime_error(path_ + ": cannot write PNG: " + why);
    }

    void Start(uint32_t width, int bitDepth, int colourType, const png_color* palette,
               int zlibLevel) {
        if (setjmp(png_jmpbuf(png)))
            Fail(fault_);
        png_init_io(png, file_);
        png_set_IHDR(png, info, width, height_, bitDepth, colourType, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        // Two entries fit the 1-bit depth used with a palette. Like the other settings, it must be
        // in place before png_write_info emits the header.
        if (palette)
            png_set_PLTE(png, info, palette, 2);
        png_set_compression_level(png, zlibLevel);
        // No row filter: on dots, and on the preview's averages of them, a filter costs more
        // time than it saves bytes (an A4 preview: 0.49 s and 6.1 MB unfiltered, 0.68 s and
        // 7.8 MB with the sub filter).
        png_set_filter(png, 0, PNG_FILTER_NONE);
        png_write_info(png, info);
    }

    void WriteRows(const uint8_t* rows, size_t stride, uint32_t count) {
        // written_ never exceeds height_, so the subtraction cannot wrap, whereas written_ + count
        // could. With height 100 and 90 rows written, a count of 20 exceeds the 10 left and fails
        // before a row is written.
        if (count > height_ - written_)
            Fail("more rows than the image's height");
        if (setjmp(png_jmpbuf(png)))
            Fail(fault_);
        for (uint32_t i = 0; i < count; ++i)
            png_write_row(png, const_cast<png_bytep>(rows + size_t{i} * stride));
        written_ += count;
    }

    void Finish() {
        if (written_ != height_)
            Fail(std::to_string(written_) + " of " + std::to_string(height_) + " rows written");
        if (setjmp(png_jmpbuf(png)))
            Fail(fault_);
        png_write_end(png, nullptr);
        FILE* file = file_;
        // Cleared before fclose, so that the destructor does not close the file a second time.
        file_ = nullptr;
        if (std::ferror(file) != 0 || std::fclose(file) != 0)
            Fail(std::strerror(errno));
    }

    png_structp png = nullptr;
    png_infop info = nullptr;

  private:
    // Must not return to libpng, hence the jump. The text is copied first because message may lie
    // in a frame that the jump discards.
    static void OnError(png_structp p, png_const_charp message) {
        *static_cast<std::string*>(png_get_error_ptr(p)) = message;
        png_longjmp(p, 1);
    }
    static void OnWarning(png_structp, png_const_charp) {}

    std::string path_;
    std::string fault_ = "libpng failed";
    FILE* file_ = nullptr;
    uint32_t height_;
    uint32_t written_ = 0;
};

PngWriter::PngWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
PngWriter::PngWriter(PngWriter&&) noexcept = default;
PngWriter& PngWriter::operator=(PngWriter&&) noexcept = default;
PngWriter::~PngWriter() = default;

PngWriter PngWriter::Rgb(const std::filesystem::path& path, uint32_t width, uint32_t height,
                         int zlibLevel) {
    auto state = std::make_unique<State>(path, height);
    state->Start(width, 8, PNG_COLOR_TYPE_RGB, nullptr, zlibLevel);
    return PngWriter(std::move(state));
}

// Rows are packed one bit a pixel, leftmost in the high bit, 0 for paper and 1 for ink: a width of
// 10 takes 2 bytes a row.
PngWriter PngWriter::TwoColour(const std::filesystem::path& path, uint32_t width, uint32_t height,
                               std::array<uint8_t, 3> paper, std::array<uint8_t, 3> ink,
                               int zlibLevel) {
    auto state = std::make_unique<State>(path, height);
    const png_color palette[2] = {{paper[0], paper[1], paper[2]}, {ink[0], ink[1], ink[2]}};
    state->Start(width, 1, PNG_COLOR_TYPE_PALETTE, palette, zlibLevel);
    return PngWriter(std::move(state));
}

void PngWriter::WriteRows(const uint8_t* rows, size_t stride, uint32_t count) {
    state_->WriteRows(rows, stride, count);
}

void PngWriter::Finish() {
    state_->Finish();
}

}  // namespace veldrina::cli
