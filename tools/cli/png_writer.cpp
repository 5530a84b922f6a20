// libpng's classic writer; its errors jump back into the method that made the call, which throws.
// The deflated pieces go through zlib and are framed as PNG chunks here.
#include "png_writer.h"

#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace veldrina::cli {

// Owns the file and libpng's two structs for one image. The calls go Start, WriteRows until
// height_ rows are in, then Finish. libpng holds the address of fault_, so a State must not move
// in memory; PngWriter moves the pointer to it instead.
class PngWriter::State {
  public:
    State(const std::filesystem::path& path, uint32_t height)
        : path_(path.string()), height_(height) {
        file_ = std::fopen(path_.c_str(), "wb");
        if (!file_)
            throw std::runtime_error(path_ + ": cannot create: " + std::strerror(errno));
        png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &fault_, OnError, OnWarning);
        info = png ? png_create_info_struct(png) : nullptr;
        if (!png || !info)
            Fail("out of memory");
    }
    // libpng's structs go first, while the file they were given is still open. After Finish has
    // run to its end file_ is null, so the file is not closed a second time.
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
        // A jump target is valid only while the function that called setjmp is still running, so
        // each method that calls libpng sets its own. An error lands here with fault_ filled in,
        // and Fail throws from an ordinary C++ frame. Keep objects with destructors out of the
        // code between setjmp and the last libpng call, since a jump would skip them.
        if (setjmp(png_jmpbuf(png)))
            Fail(fault_);
        png_init_io(png, file_);
        png_set_IHDR(png, info, width, height_, bitDepth, colourType, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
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
        // could. With height 100 and 96 rows written, a count of 4 passes and 5 is refused.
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
        // fclose ends the handle's life even when it reports failure, so the member is cleared
        // before the call. Its result matters because the last buffered bytes may reach the disk
        // only then.
        file_ = nullptr;
        if (std::ferror(file) != 0 || std::fclose(file) != 0)
            Fail(std::strerror(errno));
    }

    png_structp png = nullptr;
    png_infop info = nullptr;

  private:
    // libpng requires that an error handler does not return. The text is copied into fault_ first,
    // then control goes to the setjmp of the method now running.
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
// The moves and the destructor are defaulted here, not in the class, because unique_ptr needs the
// complete State to destroy it.
PngWriter::PngWriter(PngWriter&&) noexcept = default;
PngWriter& PngWriter::operator=(PngWriter&&) noexcept = default;
PngWriter::~PngWriter() = default;

// The header is written before the PngWriter exists, so a caller who holds one can go straight to
// WriteRows. If Start throws, the unique_ptr destroys the state and closes the file.
PngWriter PngWriter::Rgb(const std::filesystem::path& path, uint32_t width, uint32_t height,
                         int zlibLevel) {
    auto state = std::make_unique<State>(path, height);
    state->Start(width, 8, PNG_COLOR_TYPE_RGB, nullptr, zlibLevel);
    return PngWriter(std::move(state));
}

// Rows are packed at one bit a pixel, the leftmost pixel in the high bit: 0 selects paper and 1
// ink, by their order in the palette. A width of 10 takes 2 bytes a row.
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

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t kFilterNone = 0;
// The zlib stream's header: deflate with a 32 KB window, no preset dictionary, "fastest" as the
// level hint; the check bits make it a multiple of 31.
constexpr uint8_t kZlibHeader[2] = {0x78, 0x01};

// The shifts run 24, 16, 8, 0, so the highest byte comes first whatever the machine's byte order:
// 258 becomes 0, 0, 1, 2.
void PutBigEndian(uint8_t* to, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        to[i] = uint8_t(value >> (24 - 8 * i));
}

// zlib takes lengths of 32 bits; the pieces are far shorter.
uInt ZlibLength(size_t size) {
    if (size > UINT_MAX)
        throw std::runtime_error(std::to_string(size) + " bytes at once are too many for zlib");
    return static_cast<uInt>(size);
}

}  // namespace

// One compressor with its output buffer, kept together for reuse. zlib's internal state points
// back to z, so a Stream is handed around by unique_ptr and not moved itself.
struct RowDeflater::Stream {
    z_stream z{};
    std::vector<uint8_t> out;

    explicit Stream(int level) {
        // A raw stream (negative window bits): the header and check of the whole image are
        // written once, around all the pieces.
        if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("zlib cannot start a stream");
    }
    ~Stream() { deflateEnd(&z); }
};

RowDeflater::RowDeflater(int zlibLevel) : level_(zlibLevel) {}
RowDeflater::~RowDeflater() = default;

// Can run on several threads at once: the mutex guards the idle list alone, and each call has a
// stream to itself while it compresses. Each piece starts with no history, so pieces can be
// deflated in any order and joined later in image order.
DeflatedRows RowDeflater::Deflate(const uint8_t* rows, size_t rowBytes, size_t stride,
                                  uint32_t count, bool last) const {
    std::unique_ptr<Stream> stream;
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            stream = std::move(idle_.back());
            idle_.pop_back();
        }
    }
    // A reset keeps the memory and the level but drops the window, so no match reaches back into
    // another piece's rows. It also returns total_out to 0, which the copy at the end relies on.
    if (stream)
        deflateReset(&stream->z);
    else
        stream = std::make_unique<Stream>(level_);
    z_stream& z = stream->z;

    DeflatedRows piece;
    piece.rows = count;
    piece.last = last;
    // Each row counts one byte more for its filter type: 8 rows of 300 bytes make 2408.
    // DeflatedPngWriter::Append checks a piece against the same formula.
    piece.rawBytes = uint64_t{count} * (rowBytes + 1);
    // With room for the rows stored, a flush's empty block and the stream's end, one pass takes
    // every input.
    const uLong bound = deflateBound(&z, static_cast<uLong>(piece.rawBytes)) + 16;
    if (stream->out.size() < bound)
        stream->out.resize(bound);
    z.next_out = stream->out.data();
    z.avail_out = ZlibLength(bound);
    int status = Z_OK;
    const uint8_t filter = kFilterNone;
    // Yields Adler-32's starting value. The sum runs over the uncompressed bytes, filter bytes
    // included, and starts afresh in each piece so that Append can combine the sums.
    uLong adler = adler32(0, Z_NULL, 0);
    for (uint32_t i = 0; i < count && status == Z_OK; ++i) {
        const uint8_t* row = rows + size_t{i} * stride;
        adler = adler32(adler, &filter, 1);
        adler = adler32(adler, row, ZlibLength(rowBytes));
        // zlib reads the input as it is given (it is copied into its window), so the filter
        // byte and the row go in one after the other without being joined first.
        z.next_in = const_cast<Bytef*>(&filter);
        z.avail_in = 1;
        status = deflate(&z, Z_NO_FLUSH);
        z.next_in = const_cast<Bytef*>(row);
        z.avail_in = ZlibLength(rowBytes);
        if (status == Z_OK)
            status = deflate(&z, Z_NO_FLUSH);
        // Input left over means the output space ran out; carrying on would lose those bytes, so
        // it becomes an error.
        if (z.avail_in != 0)
            status = Z_BUF_ERROR;
    }
    // A sync flush ends the piece on a byte boundary without closing the stream, so the next
    // piece's bytes can follow directly. Z_FINISH marks the final block and belongs to the image's
    // last piece.
    if (status == Z_OK)
        status = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    // The two endings succeed differently: a finish must report Z_STREAM_END, while a flush must
    // return Z_OK with output space left, since a full buffer may mean it was cut short. On a
    // throw the stream is destroyed, not put back in the idle list.
    if (last ? status != Z_STREAM_END : status != Z_OK || z.avail_out == 0)
        throw std::runtime_error("zlib cannot deflate the rows (" + std::to_string(status) + ")");
    piece.bytes.assign(stream->out.data(), stream->out.data() + z.total_out);
    piece.adler = static_cast<uint32_t>(adler);
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(stream));
    return piece;
}

DeflatedPngWriter::DeflatedPngWriter(const std::filesystem::path& path, uint32_t width,
                                     uint32_t height)
    : path_(path.string()), rowBytes_(size_t{width} * 3), height_(height) {
    // PNG allows sizes from 1 to 2^31 - 1. The check comes before fopen, so a refused size does
    // not create or truncate a file.
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX)
        Fail("a PNG of " + std::to_string(width) + " x " + std::to_string(height) + " pixels");
    file_ = std::fopen(path_.c_str(), "wb");
    if (!file_)
        throw std::runtime_error(path_ + ": cannot create: " + std::strerror(errno));
    adler_ = static_cast<uint32_t>(adler32(0, Z_NULL, 0));
    uint8_t header[13];
    PutBigEndian(header, width);
    PutBigEndian(header + 4, height);
    header[8] = 8;   // bits a sample
    header[9] = 2;   // colour type: RGB
    header[10] = 0;  // deflate
    header[11] = 0;  // adaptive filters (each row's filter byte: none, here)
    header[12] = 0;  // not interlaced
    if (std::fwrite(kSignature, 1, sizeof kSignature, file_) != sizeof kSignature)
        Fail(std::strerror(errno));
    Chunk("IHDR", {{header, sizeof header}});
}

DeflatedPngWriter::~DeflatedPngWriter() {
    if (file_)
        std::fclose(file_);
}

void DeflatedPngWriter::Fail(const std::string& why) const {
    throw std::runtime_error(path_ + ": cannot write PNG: " + why);
}

// Writes length, type, data and CRC. The length counts the data alone, while the CRC covers type
// and data. The parts are written one after another as a single chunk, without being joined in
// memory; with no parts, as for IEND, the chunk is 12 bytes long.
void DeflatedPngWriter::Chunk(const char type[4],
                              const std::vector<std::pair<const uint8_t*, size_t>>& parts) {
    size_t length = 0;
    for (const auto& part : parts)
        length += part.second;
    if (length > INT32_MAX)
        Fail("a chunk of " + std::to_string(length) + " bytes");
    uint8_t head[8];
    PutBigEndian(head, static_cast<uint32_t>(length));
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32(0, Z_NULL, 0);
    crc = crc32(crc, head + 4, 4);
    bool written = std::fwrite(head, 1, sizeof head, file_) == sizeof head;
    for (const auto& [bytes, size] : parts) {
        crc = crc32(crc, bytes, ZlibLength(size));
        // Once a write has failed, the && skips the later ones, and the failure is reported after
        // the loop.
        written = written && std::fwrite(bytes, 1, size, file_) == size;
    }
    uint8_t tail[4];
    PutBigEndian(tail, static_cast<uint32_t>(crc));
    written = written && std::fwrite(tail, 1, sizeof tail, file_) == sizeof tail;
    if (!written)
        Fail(std::strerror(errno));
}

// Pieces must arrive in image order, whatever order they were deflated in. The checks come before
// any output, so a refused piece adds nothing to the file.
void DeflatedPngWriter::Append(const DeflatedRows& piece) {
    if (closed_)
        Fail("rows after the last");
    if (piece.rows > height_ - rowsWritten_ ||
        piece.rawBytes != uint64_t{piece.rows} * (rowBytes_ + 1))
        Fail("rows beyond the image's height, or of another width");
    // The last flag must be set exactly when the piece completes the height: with 96 of 100 rows
    // written, a piece of 4 must carry it and a piece of 3 must not.
    if (piece.last != (rowsWritten_ + piece.rows == height_))
        Fail("the stream's end is not at the image's last row");
    // Each piece becomes one IDAT chunk, and a decoder reads their contents as one zlib stream. So
    // the stream's header goes before the first piece and its checksum after the last; a lone
    // piece gets both.
    std::vector<std::pair<const uint8_t*, size_t>> parts;
    if (rowsWritten_ == 0)
        parts.emplace_back(kZlibHeader, sizeof kZlibHeader);
    parts.emplace_back(piece.bytes.data(), piece.bytes.size());
    // Gives the sum over the rows so far as if computed in one run, from the two sums and the
    // second piece's uncompressed length, without rereading any rows.
    adler_ = static_cast<uint32_t>(
        adler32_combine(adler_, piece.adler, static_cast<z_off_t>(piece.rawBytes)));
    // Declared outside the if because parts keeps a pointer to it until Chunk has written it.
    uint8_t check[4];
    if (piece.last) {
        PutBigEndian(check, adler_);
        parts.emplace_back(check, sizeof check);
    }
    Chunk("IDAT", parts);
    // Counted after Chunk has returned, so a failed write does not count as rows written.
    rowsWritten_ += piece.rows;
    closed_ = piece.last;
}

void DeflatedPngWriter::Finish() {
    // closed_ is set by the piece that completes the height, so an image with rows missing is
    // refused before IEND is written.
    if (!closed_)
        Fail(std::to_string(rowsWritten_) + " of " + std::to_string(height_) + " rows written");
    Chunk("IEND", {});
    std::FILE* file = file_;
    file_ = nullptr;
    if (std::ferror(file) != 0 || std::fclose(file) != 0)
        Fail(std::strerror(errno));
}

}  // namespace veldrina::cli
