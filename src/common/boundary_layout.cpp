// The records that cross the library's boundary keep fixed byte layouts: a driver built with
// other headers (or in another language) fills them by offset. On a 32-bit build they are the
// platform's layouts byte for byte; on a 64-bit build the addresses widen to 8 bytes and natural
// alignment places them. Nothing here generates code: a layout that drifts fails the build.
#include <cstddef>
#include <cstdint>

#include "veldrina/veldrina.h"

namespace veldrina {
namespace {

constexpr bool kAddresses32 = UINTPTR_MAX == 0xFFFFFFFFu;
constexpr size_t kAddressBytes = sizeof(void*);
static_assert(kAddressBytes == (kAddresses32 ? 4u : 8u), "only 32- and 64-bit addresses");

// ---- Records whose layout does not depend on the address width -----------------------------

#if defined(_WIN32)
// The platform's COLOR: a union that also holds a pointer, so 8 bytes on x86 and 16 on x64; its
// four 16-bit words lie at its start.
static_assert(sizeof(COLOR) == (kAddresses32 ? 8u : 16u));
static_assert(offsetof(COLOR, cmyk.cyan) == 0 && offsetof(COLOR, cmyk.black) == 6);
#else
static_assert(sizeof(COLOR) == 8);
static_assert(offsetof(COLOR, channel) == 0);
static_assert(sizeof(COLOR::channel) == 4 * sizeof(uint16_t));
#endif

static_assert(sizeof(RECTL) == 16);
static_assert(offsetof(RECTL, left) == 0);
static_assert(offsetof(RECTL, top) == 4);
static_assert(offsetof(RECTL, right) == 8);
static_assert(offsetof(RECTL, bottom) == 12);

static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(offsetof(BITMAPINFOHEADER, biSize) == 0);
static_assert(offsetof(BITMAPINFOHEADER, biWidth) == 4);
static_assert(offsetof(BITMAPINFOHEADER, biHeight) == 8);
static_assert(offsetof(BITMAPINFOHEADER, biPlanes) == 12);
static_assert(offsetof(BITMAPINFOHEADER, biBitCount) == 14);
static_assert(offsetof(BITMAPINFOHEADER, biCompression) == 16);
static_assert(offsetof(BITMAPINFOHEADER, biSizeImage) == 20);
static_assert(offsetof(BITMAPINFOHEADER, biXPelsPerMeter) == 24);
static_assert(offsetof(BITMAPINFOHEADER, biYPelsPerMeter) == 28);
static_assert(offsetof(BITMAPINFOHEADER, biClrUsed) == 32);
static_assert(offsetof(BITMAPINFOHEADER, biClrImportant) == 36);
// The colour table or the three masks follow the header directly, at byte 40: the header must
// not need padding to be followed by 4-byte entries.
static_assert(alignof(BITMAPINFOHEADER) == 4);

// ---- ThresholdPlane and ThresholdMatrixSet --------------------------------------------------

// Fields before the matrix address sit at the same offsets on every build.
static_assert(offsetof(ThresholdPlane, width) == 0);
static_assert(offsetof(ThresholdPlane, height) == 4);
static_assert(offsetof(ThresholdPlane, xStart) == 8);
static_assert(offsetof(ThresholdPlane, yStart) == 12);
static_assert(offsetof(ThresholdPlane, stride) == 16);
static_assert(offsetof(ThresholdPlane, reserved) == 20);
static_assert(offsetof(ThresholdPlane, base) == 24);
static_assert(sizeof(ThresholdPlane) == (kAddresses32 ? 28u : 32u));

static_assert(offsetof(ThresholdMatrixSet, polarity) == 0);
constexpr size_t kFirstPlane = kAddresses32 ? 4u : 8u;
static_assert(offsetof(ThresholdMatrixSet, planes) == kFirstPlane);
static_assert(sizeof(ThresholdMatrixSet) == (kAddresses32 ? 116u : 136u));

// Plane p at 4 + 28 p (32-bit), 8 + 32 p (64-bit), and each plane's base at plane + 24.
constexpr bool PlanesAtTheirOffsets() {
    for (size_t p = 0; p < 4; ++p) {
        const size_t plane = kFirstPlane + sizeof(ThresholdPlane) * p;
        if (plane != (kAddresses32 ? 4 + 28 * p : 8 + 32 * p)) {
            return false;
        }
    }
    return true;
}
static_assert(PlanesAtTheirOffsets());
static_assert(offsetof(ThresholdMatrixSet, planes) + 3 * sizeof(ThresholdPlane) +
                  offsetof(ThresholdPlane, base) ==
              (kAddresses32 ? 88u + 24u : 104u + 24u));

// ---- PlaneSurface -----------------------------------------------------------------------------

static_assert(offsetof(PlaneSurface, width) == 0);
static_assert(offsetof(PlaneSurface, height) == 4);
static_assert(offsetof(PlaneSurface, stride) == 8);
static_assert(offsetof(PlaneSurface, reserved0) == 12);
static_assert(offsetof(PlaneSurface, reserved1) == 16);
static_assert(offsetof(PlaneSurface, planes) == (kAddresses32 ? 20u : 24u));
static_assert(sizeof(PlaneSurface::planes) == 4 * kAddressBytes);
static_assert(sizeof(PlaneSurface) == (kAddresses32 ? 36u : 56u));

}  // namespace
}  // namespace veldrina
