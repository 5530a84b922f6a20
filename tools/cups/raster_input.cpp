#include "raster_input.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace veldrina::cups {

namespace {
// The header of version 1 streams ("RaSt"): the fields up to cupsRowStep.
constexpr size_t kVersion1HeaderBytes = 420;
constexpr size_t kSyncBytes = 4;
}  // namespace

RasterInput::RasterInput(int fd) : fd_(fd) {
    raster_ = cupsRasterOpenIO(&RasterInput::Read, this, CUPS_RASTER_READ);
}

RasterInput::~RasterInput() {
    if (raster_ != nullptr)
        cupsRasterClose(raster_);
}

ssize_t RasterInput::Read(void* self, unsigned char* buffer, size_t length) {
    auto* input = static_cast<RasterInput*>(self);
    ssize_t got;
    do {
        got = read(input->fd_, buffer, length);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        input->readErrno_ = errno;
    if (!input->syncRead_ && got == ssize_t(kSyncBytes)) {
        // libcups reads the synchronisation word alone, first, in either byte order.
        uint32_t sync = 0;
        std::memcpy(&sync, buffer, kSyncBytes);
        if (sync == CUPS_RASTER_SYNCv1 || sync == CUPS_RASTER_REVSYNCv1)
            input->headerBytes_ = kVersion1HeaderBytes;
    }
    input->syncRead_ = true;
    if (input->watching_ && input->firstResult_ < 0) {
        input->firstRequest_ = length;
        input->firstResult_ = got;
    }
    return got;
}

RasterInput::Next RasterInput::NextPage(cups_page_header2_t* header) {
    watching_ = true;
    firstRequest_ = 0;
    firstResult_ = -1;
    const unsigned ok = cupsRasterReadHeader2(raster_, header);
    watching_ = false;
    if (ok != 0)
        return Next::kPage;
    // A clean end: libcups held no byte of a next header in its buffer (so it asked for a whole
    // header or more) and the stream had none either. A partial header left in its buffer makes
    // it ask for less; a complete header that it refused needs no read, or a read that returned
    // bytes.
    if (readErrno_ == 0 && firstResult_ == 0 && firstRequest_ >= headerBytes_)
        return Next::kEnd;
    return Next::kDamaged;
}

bool RasterInput::ReadRows(uint8_t* rows, size_t bytes) {
    // libcups takes the length as unsigned; a band is far below 4 GiB.
    return cupsRasterReadPixels(raster_, rows, static_cast<unsigned>(bytes)) == bytes;
}

std::string RasterInput::Problem() const {
    if (readErrno_ != 0)
        return std::string("cannot read the input: ") + std::strerror(readErrno_);
    return "the raster stream is truncated or damaged";
}

}  // namespace veldrina::cups
