// The filter's input: a CUPS raster stream read through libcups from a file descriptor, told
// apart at each page boundary into a clean end, a next page, or a stream that is damaged.
#pragma once

#include <cups/raster.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace veldrina::cups {

class RasterInput {
  public:
    enum class Next { kPage, kEnd, kDamaged };

    explicit RasterInput(int fd);
    ~RasterInput();
    RasterInput(const RasterInput&) = delete;
    RasterInput& operator=(const RasterInput&) = delete;

    // False when the stream does not start with a raster synchronisation word (or is empty).
    bool Opened() const { return raster_ != nullptr; }

    // The next page's header. libcups answers a missing, truncated or refused header (a zero
    // width, say) alike, so the end is judged here: the stream ended cleanly when the header's
    // first read found no byte at all.
    Next NextPage(cups_page_header2_t* header);

    // Reads `bytes` of pixel rows; false when the stream ends or fails first.
    bool ReadRows(uint8_t* rows, size_t bytes);

    // The reason for the last failure, from the read or from libcups.
    std::string Problem() const;

  private:
    static ssize_t Read(void* self, unsigned char* buffer, size_t length);

    int fd_;
    cups_raster_t* raster_ = nullptr;
    // Bytes of a page header in this stream: version 1 streams carry the short header of the
    // first raster format, versions 2 and 3 the whole cups_page_header2_t.
    size_t headerBytes_ = sizeof(cups_page_header2_t);
    bool syncRead_ = false;
    int readErrno_ = 0;
    // Watch on the reads of one header: the first read's request and result.
    bool watching_ = false;
    size_t firstRequest_ = 0;
    ssize_t firstResult_ = -1;
};

}  // namespace veldrina::cups
