// PNG output a band of rows at a time: 8-bit RGB, or 1-bit two-colour images from rows of
// packed bits (leftmost pixel in the most significant bit, as the library's planes hold them);
// and 8-bit RGB whose rows are deflated in pieces, on any thread, and written in order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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

// Consecutive rows of a PNG deflated on their own, unfiltered: a raw deflate stream that ends on
// a byte boundary without closing (a sync flush), or, for the image's last rows, one that closes.
// Such pieces, made apart and at once, joined in row order are the image's one deflate stream,
// and they are the same bytes whatever thread made them.
struct DeflatedRows {
    std::vector<uint8_t> bytes;
    uint32_t rows = 0;
    uint64_t rawBytes = 0;  // the rows as PNG filters them: a filter byte and the row's bytes
    uint32_t adler = 1;     // Adler-32 of those
    bool last = false;
};

// Deflates pieces, on several threads at once. Each zlib stream and its room for output is kept
// for a later piece rather than made and dropped for every piece: there are only as many as
// pieces were deflated at the same time, and threads do not leave freed blocks of them behind.
class RowDeflater {
  public:
    explicit RowDeflater(int zlibLevel);
    RowDeflater(const RowDeflater&) = delete;
    RowDeflater& operator=(const RowDeflater&) = delete;
    ~RowDeflater();

    // `count` rows of `rowBytes` bytes, each `stride` bytes after the one before, as a piece;
    // `last` for the image's last rows.
    DeflatedRows Deflate(const uint8_t* rows, size_t rowBytes, size_t stride, uint32_t count,
                         bool last) const;

  private:
    struct Stream;
    int level_;
    mutable std::mutex mutex_;
    mutable std::vector<std::unique_ptr<Stream>> idle_;
};

// An 8-bit RGB PNG written from DeflatedRows pieces in row order, each an IDAT chunk; the zlib
// header goes before the first piece and the Adler-32 of all rows after the last.
class DeflatedPngWriter {
  public:
    DeflatedPngWriter(const std::filesystem::path& path, uint32_t width, uint32_t height);
    DeflatedPngWriter(const DeflatedPngWriter&) = delete;
    DeflatedPngWriter& operator=(const DeflatedPngWriter&) = delete;
    ~DeflatedPngWriter();

    size_t RowBytes() const { return rowBytes_; }

    // The next piece. Throws when it runs past the image's height or follows the last one.
    void Append(const DeflatedRows& piece);
    // After the last piece: writes the end of the file and closes it. Throws when the pieces
    // written are not the image's rows, or the file cannot be written.
    void Finish();

  private:
    void Chunk(const char type[4], const std::vector<std::pair<const uint8_t*, size_t>>& parts);
    [[noreturn]] void Fail(const std::string& why) const;

    std::string path_;
    std::FILE* file_ = nullptr;
    size_t rowBytes_;
    uint32_t height_;
    uint32_t rowsWritten_ = 0;
    uint32_t adler_ = 1;
    bool closed_ = false;  // the last piece is written
};

}  // namespace veldrina::cli
