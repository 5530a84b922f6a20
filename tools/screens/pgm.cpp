// 8-bit PGM files: binary (P5) written, binary or plain (P2) read.
#include <cctype>
#include <fstream>
#include <stdexcept>
#include <string>

#include "file_reader.h"
#include "threshold_matrix.h"

namespace veldrina::screens {

namespace {

// Both sides go up to this value inclusive, so width times height is at most 2^32, which a
// uint64_t holds, and each side fits the matrix's uint32_t fields.
constexpr uint64_t kMaxSide = 65536;

// A cursor over the file's bytes. Each call goes on from where the last one stopped, so ReadPgm
// must ask for width, height and maxval in file order.
class HeaderReader {
  public:
    HeaderReader(const std::string& data, const std::string& name) : data_(data), name_(name) {}

    // The next decimal number, skipping white space and '#' comments.
    uint64_t Number(const char* what) {
        SkipSpace();
        // The cast matters because isdigit is undefined for a negative char. A sign, a letter or
        // the end of the data all fail here.
        if (pos_ >= data_.size() || !std::isdigit(static_cast<unsigned char>(data_[pos_]))) {
            Fail(std::string("expected ") + what);
        }
        uint64_t value = 0;
        while (pos_ < data_.size() && std::isdigit(static_cast<unsigned char>(data_[pos_]))) {
            value = value * 10 + static_cast<uint64_t>(data_[pos_++] - '0');
            // Checked after every digit, so value is at most 10^9 before the next multiplication
            // and a long run of digits cannot overflow it.
            if (value > 1'000'000'000)
                Fail(std::string(what) + " is too large");
        }
        return value;
    }

    void SkipSpace() {
        while (pos_ < data_.size()) {
            if (data_[pos_] == '#') {
                // Stops on the newline itself, which the next pass of the outer loop takes as
                // white space.
                while (pos_ < data_.size() && data_[pos_] != '\n')
                    ++pos_;
            } else if (std::isspace(static_cast<unsigned char>(data_[pos_]))) {
                ++pos_;
            } else {
                break;
            }
        }
    }

    // After maxval exactly one white-space byte precedes the binary raster.
    void SkipOneSpace() {
        if (pos_ >= data_.size() || !std::isspace(static_cast<unsigned char>(data_[pos_]))) {
            Fail("no white space after the header");
        }
        ++pos_;
    }

    size_t Position() const { return pos_; }
    [[noreturn]] void Fail(const std::string& why) const {
        throw std::runtime_error(name_ + ": not a valid 8-bit PGM file: " + why);
    }

  private:
    // Held by reference: the strings given to the constructor must outlive the reader.
    const std::string& data_;
    const std::string& name_;
    size_t pos_ = 2;  // after the magic number
};

}  // namespace

void WritePgm(const std::filesystem::path& path, const ThresholdMatrix& matrix) {
    std::ofstream file(path, std::ios::binary);
    file << "P5\n" << matrix.width << ' ' << matrix.height << "\n255\n";
    file.write(reinterpret_cast<const char*>(matrix.cells.data()),
               static_cast<std::streamsize>(matrix.cells.size()));
    // A failed open leaves the stream in its failed state, so this check reports that as well as a
    // failed write.
    if (!file)
        throw std::runtime_error(path.string() + ": cannot write");
}

ThresholdMatrix ReadPgm(const std::filesystem::path& path) {
    const std::string name = path.string();
    std::vector<uint8_t> bytes;
    std::string error;
    if (!tools::ReadFileBytes(name, tools::kMatrixFile, &bytes, &error))
        throw std::runtime_error(error);
    const std::string data(bytes.begin(), bytes.end());
    HeaderReader header(data, name);
    // The size test comes first, so neither index is read in a file shorter than two bytes.
    if (data.size() < 2 || data[0] != 'P' || (data[1] != '5' && data[1] != '2')) {
        header.Fail("it does not start with P5 or P2");
    }
    const bool plain = data[1] == '2';
    const uint64_t width = header.Number("width");
    const uint64_t height = header.Number("height");
    const uint64_t maxval = header.Number("maxval");
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) {
        header.Fail("size " + std::to_string(width) + " x " + std::to_string(height) +
                    " is outside 1..65536");
    }
    if (maxval != 255)
        header.Fail("maxval is " + std::to_string(maxval) + ", not 255");

    ThresholdMatrix matrix{static_cast<uint32_t>(width), static_cast<uint32_t>(height), {}};
    // Computed in 64 bits: 65536 x 65536 would wrap to 0 in 32.
    const uint64_t count = width * height;
    if (plain) {
        // The header's claim sizes nothing: every sample takes at least two bytes of the file.
        if (count > data.size() / 2 + 1) {
            header.Fail("the raster is truncated (" + std::to_string(data.size()) +
                        " bytes cannot hold " + std::to_string(count) + " samples)");
        }
        matrix.cells.reserve(count);
        for (uint64_t i = 0; i < count; ++i) {
            // Samples go through the same reader as the header, so comments may stand between
            // them, and a raster that ends early fails with "expected a sample".
            const uint64_t v = header.Number("a sample");
            if (v > 255)
                header.Fail("a sample is above 255");
            matrix.cells.push_back(static_cast<uint8_t>(v));
        }
    } else {
        header.SkipOneSpace();
        const size_t start = header.Position();
        // The subtraction cannot wrap, since SkipOneSpace moves on only from a byte inside the
        // data, so start is at most data.size(). Bytes after the raster are ignored.
        if (data.size() - start < count) {
            header.Fail("the raster is truncated (" + std::to_string(data.size() - start) + " of " +
                        std::to_string(count) + " bytes)");
        }
        matrix.cells.assign(data.begin() + static_cast<std::ptrdiff_t>(start),
                            data.begin() + static_cast<std::ptrdiff_t>(start + count));
    }
    return matrix;
}

}  // namespace veldrina::screens
