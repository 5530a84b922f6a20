/*
 * Reads regular files for the tools, either whole into a buffer or piece by piece. Both ways open
 * the file through OpenRegularFile, which checks the type and takes the size from the descriptor
 * it has just opened, then hands that descriptor to its caller to close. The whole-file path
 * treats that size as a first estimate and counts what read() returns. The piecewise path keeps it
 * as the fixed end that Read and Skip measure against, so Open has to succeed before either can
 * pass over any bytes.
 */
#include "file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace veldrina::tools {
namespace {

constexpr size_t kChunkBytes = size_t{1} << 16;

bool Fail(std::string* error, const std::string& text) {
    if (error != nullptr) {
        *error = text;
    }
    return false;
}

const char* TypeName(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "a directory";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISCHR(mode)) {
        return "a character device";
    }
    if (S_ISBLK(mode)) {
        return "a block device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "not a plain file";
}

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    // Two copies would both close the same descriptor number, which could by then belong to
    // another file.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_;
};

// Opens `path` for reading if it is a regular file, and gives its size: the descriptor, or -1
// with the message in *error.
int OpenRegularFile(const std::string& path, uint64_t* size, std::string* error) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
    Descriptor fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        Fail(error, path + ": cannot open: " + std::strerror(errno));
        return -1;
    }
    struct stat info {};
    // Asks about the open descriptor, not the path, so the file checked is the one read even if
    // the path is replaced meanwhile.
    if (fstat(fd.get(), &info) != 0) {
        Fail(error, path + ": cannot read: " + std::strerror(errno));
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        Fail(error, path + ": not a regular file (" + TypeName(info.st_mode) + ")");
        return -1;
    }
    *size = info.st_size > 0 ? static_cast<uint64_t>(info.st_size) : 0;
    // Gives up ownership, or the destructor would close the descriptor just returned; the error
    // returns above rely on that close.
    return fd.release();
}

std::string TooLarge(const std::string& path, uint64_t size, const FileKind& kind) {
    return path + ": " + std::to_string(size) + " bytes, more than " + kind.name + " can hold (" +
           std::to_string(kind.maxBytes) + ")";
}

}  // namespace

bool ReadFileBytes(const std::string& path, const FileKind& kind, std::vector<uint8_t>* bytes,
                   std::string* error) {
    bytes->clear();
    uint64_t stated = 0;
    const Descriptor fd(OpenRegularFile(path, &stated, error));
    if (fd.get() < 0) {
        return false;
    }
    if (stated > kind.maxBytes) {
        return Fail(error, TooLarge(path, stated, kind));
    }
    // The size only sizes the first reservation; the buffer follows what read() returns.
    bytes->reserve(static_cast<size_t>(stated));
    uint64_t have = 0;
    for (;;) {
        // Makes room for a full chunk past the bytes held. With full reads, a 70000-byte file
        // gives 65536, then 4464, then 0, and the last resize trims 135536 back to 70000.
        bytes->resize(static_cast<size_t>(have) + kChunkBytes);
        const ssize_t got = read(fd.get(), bytes->data() + have, kChunkBytes);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            const std::string reason = std::strerror(errno);
            bytes->clear();
            return Fail(error, path + ": cannot read: " + reason);
        }
        if (got == 0) {
            break;
        }
        have += static_cast<uint64_t>(got);
        // Exactly maxBytes is accepted. Checking after each read keeps the buffer within maxBytes
        // plus one chunk.
        if (have > kind.maxBytes) {  // the file grew while it was read
            bytes->clear();
            return Fail(error, TooLarge(path, have, kind));
        }
    }
    bytes->resize(static_cast<size_t>(have));
    return true;
}

FilePieces::~FilePieces() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

bool FilePieces::Open(const std::string& path, std::string* error) {
    fd_ = OpenRegularFile(path, &size_, error);
    return fd_ >= 0;
}

bool FilePieces::Read(uint64_t count, std::vector<uint8_t>* out) {
    // Comparing with what is left avoids the wrap that at_ + count could have, and refuses a huge
    // count before the resize.
    if (count > Left()) {
        return false;
    }
    const size_t from = out->size();
    out->resize(from + static_cast<size_t>(count));
    for (uint64_t done = 0; done < count;) {
        const ssize_t got = pread(fd_, out->data() + from + done, static_cast<size_t>(count - done),
                                  static_cast<off_t>(at_ + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Zero here means the file has become shorter since Open; the partly filled tail is
        // dropped.
        if (got <= 0) {
            out->resize(from);
            return false;
        }
        done += static_cast<uint64_t>(got);
    }
    // Moves only once all bytes are in, so a failed Read leaves the position unchanged.
    at_ += count;
    return true;
}

// Touches only the position, which never passes size_, so Left() cannot wrap below zero.
bool FilePieces::Skip(uint64_t count) {
    if (count > Left()) {
        return false;
    }
    at_ += count;
    return true;
}

}  // namespace veldrina::tools
