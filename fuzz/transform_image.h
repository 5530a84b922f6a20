// Transform images drawn from a fuzz input: mostly well formed (every link of a kind its place in
// the chain accepts, grid tables and caches of their exact sizes, vertex offsets that address the
// grid), and with some inputs any field raw: link kinds, sizes, offsets, counts and totalSize.
#pragma once

#include <cstdint>
#include <vector>

#include "fuzz_input.h"
#include "tail_buffer.h"
#include "veldrina/transform_image.h"

namespace vfuzz {

// Offsets of the image fields the harnesses set themselves.
inline constexpr uint32_t kImageTotalSize = VELDRINA_IMAGE_TOTAL_SIZE;
inline constexpr uint32_t kImageEngineFlag = VELDRINA_IMAGE_ENGINE_FLAG;
inline constexpr uint32_t kImageHeaderBytes = VELDRINA_IMAGE_LINK_TABLE;
inline constexpr uint32_t kImageScratchBytes = VELDRINA_SCRATCH_AREA_BYTES;

// How far an image departs from the well-formed shape.
enum class Shape : uint8_t {
    kWellFormed,  // links of accepted kinds, exact blocks, true vertex offsets
    kOddKinds,    // any channel counts, grid sizes and entry widths; blocks sized for them
    kRaw,         // sizes, offsets, counts and totalSize raw as well
};

// An image of exactly `size` bytes at the end of a long-lived block (null when none was drawn).
struct Image {
    uint8_t* data = nullptr;
    size_t size = 0;
    Shape shape = Shape::kWellFormed;
};

// Cache block content. kNeverMatching fills every key with 0xAB bytes, a key no row of working
// pixels whose byte 3 is not 0xAB can meet (and no intermediate pixel after a 3-output link):
// then engine B interpolates every pixel, and its rows must equal engine A's bit for bit.
enum class Caches : uint8_t { kDrawn, kNeverMatching };
inline constexpr uint8_t kNeverMatchingByte = 0xAB;

Image DrawImage(Input& in, const TailBuffer& room, Caches caches = Caches::kDrawn);

// The rest of the input taken as an image, padded with zeros to hold the header and the scratch
// areas, and with totalSize telling its real length: every other field as it came.
Image RawImage(Input& in, const TailBuffer& room);

void SetU32(const Image& image, uint32_t offset, uint32_t value);

// One copy in eight, a size field of the caller's image (totalSize, linkCount, or a link record's
// lutSize or cacheBlockSize) is rewritten while CopyColorTransformMToH runs: at its allocation,
// after it has read the sizes and before it copies the image, as another thread of the caller
// could. The rewrite is drawn on construction; Done(), once the copy has returned, disarms it or
// puts the field back, so that the image is again the one the caller's buffer holds.
class CopyTimeRewrite {
  public:
    CopyTimeRewrite(Input& in, const Image& image);
    ~CopyTimeRewrite() { Done(); }
    CopyTimeRewrite(const CopyTimeRewrite&) = delete;
    CopyTimeRewrite& operator=(const CopyTimeRewrite&) = delete;

    void Done();

  private:
    static void Apply(void* self);

    uint8_t* image_ = nullptr;
    size_t offset_ = 0;
    uint32_t value_ = 0;
    uint32_t original_ = 0;
    bool armed_ = false;
    bool applied_ = false;
};

// Row contents with repeats: pixels drawn from a small palette so that runs of equal pixels and
// colours seen before (engine A's repeat path, engine B's caches) occur often.
void DrawPixels(Input& in, uint8_t* dst, size_t bytes, size_t pixelBytes);

}  // namespace vfuzz
