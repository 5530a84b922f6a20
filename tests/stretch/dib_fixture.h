// A device-independent bitmap header with its colour table or masks, laid out as a caller hands
// it in: the 40-byte header, then the table at byte 40.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "veldrina/veldrina.h"

namespace stretch_test {

class DibHeader {
  public:
    DibHeader(int32_t width, int32_t height, uint16_t bitCount, uint32_t compression = 0)
        : bytes_(40 + 256 * 4, 0) {
        BITMAPINFOHEADER h{};
        h.biSize = 40;
        h.biWidth = width;
        h.biHeight = height;
        h.biPlanes = 1;
        h.biBitCount = bitCount;
        h.biCompression = compression;
        std::memcpy(bytes_.data(), &h, sizeof h);
    }

    const BITMAPINFOHEADER* get() const {
        return reinterpret_cast<const BITMAPINFOHEADER*>(bytes_.data());
    }
    BITMAPINFOHEADER* get() { return reinterpret_cast<BITMAPINFOHEADER*>(bytes_.data()); }

    // Colour-table entry v: four bytes in memory order.
    void SetEntry(int v, uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
        uint8_t* e = bytes_.data() + 40 + 4 * v;
        e[0] = b0;
        e[1] = b1;
        e[2] = b2;
        e[3] = b3;
    }
    void SetMasks(uint32_t red, uint32_t green, uint32_t blue) {
        std::memcpy(bytes_.data() + 40, &red, 4);
        std::memcpy(bytes_.data() + 44, &green, 4);
        std::memcpy(bytes_.data() + 48, &blue, 4);
    }

  private:
    std::vector<uint8_t> bytes_;
};

}  // namespace stretch_test
