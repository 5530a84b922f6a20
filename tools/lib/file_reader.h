// Whole files that the tools take from their users: transform files, ICC profiles, matrix
// manifests and PGM matrices, input images read for their embedded profile.
//
// Only regular files are read: a directory, a FIFO or a device (/dev/zero) is refused before a
// byte is read, and a FIFO is opened without waiting for a writer. A file larger than its kind can
// be is refused from its size before reading, and the buffer grows with the bytes actually read,
// so a file that changes size while it is read can neither overrun nor inflate it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace veldrina::tools {

// A kind of file and the most bytes one can hold, for the messages and the size check.
struct FileKind {
    const char* name;  // "a transform file", used in messages
    uint64_t maxBytes;
};

// totalSize is a 32-bit field.
inline constexpr FileKind kTransformFile = {"a transform file", UINT32_MAX};
// Profiles the builder takes: far above any printer or source profile (a 33-point CMYK table in
// 16 bits for each of three intents and both directions is under 120 MB).
inline constexpr FileKind kProfileFile = {"an ICC profile", uint64_t{256} << 20};
// Images read whole for their embedded profile: as large as the image reader takes.
inline constexpr FileKind kImageFile = {"an input image", uint64_t{2} << 30};
// A matrix manifest names four files and a few numbers.
inline constexpr FileKind kManifestFile = {"a matrix manifest", uint64_t{1} << 20};
// A PGM threshold matrix: a binary 16384 x 16384 tile, or a plain one of a quarter of that.
inline constexpr FileKind kMatrixFile = {"a threshold matrix file", uint64_t{256} << 20};

// Reads the whole file. On failure returns false with *bytes empty and a message that starts
// with the path in *error (which may be null): cannot open, not a regular file, larger than the
// kind allows, or a read error.
bool ReadFileBytes(const std::string& path, const FileKind& kind, std::vector<uint8_t>* bytes,
                   std::string* error);

// A regular file read piece by piece from its start, for readers that need only some of it.
// Opened and checked as ReadFileBytes does; the size is the one fstat gave at the open.
class FilePieces {
  public:
    FilePieces() = default;
    FilePieces(const FilePieces&) = delete;
    FilePieces& operator=(const FilePieces&) = delete;
    ~FilePieces();

    // False, with a message that starts with the path in *error (which may be null), when the
    // file cannot be opened or is not a regular file.
    bool Open(const std::string& path, std::string* error);
    uint64_t Left() const { return size_ - at_; }
    // Appends the next `count` bytes to `out`; false (and `out` as it was) when the file ends
    // first or a read fails.
    bool Read(uint64_t count, std::vector<uint8_t>* out);
    // Passes over the next `count` bytes; false when the file ends first.
    bool Skip(uint64_t count);

  private:
    int fd_ = -1;
    uint64_t size_ = 0;
    uint64_t at_ = 0;
};

}  // namespace veldrina::tools
