// The output side of the one-pass screening: where the dot word of a group of eight pixels
// (byte p: plane p, C, M, Y, K; pixel i in bit 7 - i) is written, and what its bit sense is.
//
//   PlanarOutput  one byte per group in each written plane (planes kFirstPlane..3, each at its
//                 own address). Edge bytes, the first and last of a run that does not fill
//                 them, keep the destination's bits outside the run when asked to, in either
//                 bit sense; otherwise they are written whole, the bits outside the run as no
//                 dot (0, or 1 when inverted).
//   PackedOutput  four bytes per group, two 4-bit C, M, Y, K pixels a byte; a partial last
//                 group writes (pixels + 1) / 2 bytes, its unused half as no dot.
// Inverted outputs write the complement of every byte they write.
//
// Group g of a run is output byte g (planar) or bytes 4g .. 4g + 3 (packed) from the run's
// first byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "screen/screening.h"

namespace veldrina {

template <int kFirstPlane, bool kInverted>
class PlanarOutput {
  public:
    // `planes` are the run's first bytes in each plane; those before kFirstPlane are not read.
    PlanarOutput(uint8_t* const* planes, bool keepOutside) : keepOutside_(keepOutside) {
        for (int p = kFirstPlane; p < kMatrixPlanes; ++p) {
            plane_[p] = planes[p];
        }
    }

    void Store(int64_t g, uint32_t dots) {
        const uint32_t bits = kInverted ? ~dots : dots;
        for (int p = kFirstPlane; p < kMatrixPlanes; ++p) {
            plane_[p][g] = static_cast<uint8_t>(bits >> (8 * p));
        }
    }
    void StoreBlank(int64_t g, int64_t groups) {
        for (int p = kFirstPlane; p < kMatrixPlanes; ++p) {
            std::memset(plane_[p] + g, kInverted ? 0xFF : 0x00, static_cast<size_t>(groups));
        }
    }
    // A group whose own lanes are from .. to - 1. The bits before the run are read in every
    // plane before any is written, then each plane's bits after it just before that plane is
    // written: the order in which a byte-at-a-time writer meets them.
    void StoreEdge(int64_t g, uint32_t dots, int from, int to) {
        if (!keepOutside_) {
            Store(g, dots);
            return;
        }
        const uint32_t before = (0xFF00u >> from) & 0xFFu;  // bits of the lanes before `from`
        const uint32_t after = 0xFFu >> to;                 // bits of the lanes from `to` on
        const uint32_t own = 0xFFu & ~(before | after);
        uint32_t kept[kMatrixPlanes] = {};
        for (int p = kFirstPlane; p < kMatrixPlanes; ++p) {
            kept[p] = plane_[p][g] & before;
        }
        const uint32_t bits = kInverted ? ~dots : dots;
        for (int p = kFirstPlane; p < kMatrixPlanes; ++p) {
            const uint32_t mine = (bits >> (8 * p)) & own;
            plane_[p][g] = static_cast<uint8_t>(kept[p] | (plane_[p][g] & after) | mine);
        }
    }
    // C in bits 24..31 down to K in bits 0..7.
    static uint32_t InkWord(uint32_t dots) {
        return (dots & 0xFFu) << 24 | (dots & 0xFF00u) << 8 | (dots >> 8 & 0xFF00u) | dots >> 24;
    }

  private:
    uint8_t* plane_[kMatrixPlanes] = {};
    bool keepOutside_;
};

// Packed runs always start at a byte's first pixel.
template <bool kInverted>
class PackedOutput {
  public:
    explicit PackedOutput(uint8_t* out) : out_(out) {}

    void Store(int64_t g, uint32_t dots) { Write(g, dots, 4); }
    void StoreBlank(int64_t g, int64_t groups) {
        std::memset(out_ + 4 * g, kInverted ? 0xFF : 0x00, 4 * static_cast<size_t>(groups));
    }
    void StoreEdge(int64_t g, uint32_t dots, int /*from: always 0*/, int to) {
        Write(g, dots, (to + 1) / 2);
    }
    // The OR of every byte written (as dots), in bits 0..7; Word distributes over OR.
    static uint32_t InkWord(uint32_t dots) {
        const uint32_t word = Word(dots);
        return (word | word >> 8 | word >> 16 | word >> 24) & 0xFFu;
    }

  private:
    // Bit b of a byte to bit 4b.
    static uint32_t Spread(uint32_t x) {
        x = (x | x << 12) & 0x000F000Fu;
        x = (x | x << 6) & 0x03030303u;
        return (x | x << 3) & 0x11111111u;
    }
    // Pixel i's C, M, Y, K on bits 31 - 4i down to 28 - 4i of a big-endian word.
    static uint32_t Word(uint32_t dots) {
        return Spread(dots & 0xFFu) << 3 | Spread(dots >> 8 & 0xFFu) << 2 |
               Spread(dots >> 16 & 0xFFu) << 1 | Spread(dots >> 24);
    }
    void Write(int64_t g, uint32_t dots, int bytes) {
        const uint32_t word = kInverted ? ~Word(dots) : Word(dots);
        uint8_t* dst = out_ + 4 * g;
        for (int j = 0; j < bytes; ++j) {
            dst[j] = static_cast<uint8_t>(word >> (24 - 8 * j));
        }
    }

    uint8_t* out_;
};

}  // namespace veldrina
