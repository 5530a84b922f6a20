/*
 * VELDRINA: colour matching and halftoning for colour printer drivers.
 *
 * The nine exported functions and the records that cross the library's boundary. Everything a
 * driver needs is here; nothing else of the library is visible from outside.
 *
 * The memory services EngAllocMem/EngFreeMem are imported from the platform (libveldrina_host on
 * the C heap here; a library loaded before libveldrina with global scope may replace them).
 *
 * Threads: the library has no global state and takes no locks. A transform is written by every
 * call that uses it (its chain-driver slot, its scratch rows and engine B's result caches), so
 * calls that share one transform must not overlap, FreeColorTransform included; give each thread
 * its own copy (CopyColorTransformMToH of the same image) to convert in parallel. Calls on
 * different transforms may run at the same time from any threads, and may share read-only
 * inputs: the transform image being copied, threshold matrix sets, colour tables and source
 * bitmaps (except rows wider than 4800 pixels of layout 2, which the RGB-bitmap conversions
 * convert where they lie). The image handed to CopyColorTransformMToH may change while it is
 * copied; the copy is then refused or taken from one consistent reading, never overrun.
 */
#ifndef VELDRINA_VELDRINA_H
#define VELDRINA_VELDRINA_H

#include <stdint.h>

#if defined(_WIN32)
#define VELDRINA_API __declspec(dllexport)
#else
#define VELDRINA_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Platform memory services (imported) ------------------------------------------------ */

#define FL_ZERO_MEMORY 0x00000001u

void* EngAllocMem(uint32_t flags, uint32_t size, uint32_t tag);
void EngFreeMem(void* block);

/* ---- Windows colour-management and bitmap records --------------------------------------- */

#if !defined(_WIN32)
typedef struct COLOR {
    uint16_t channel[4];
} COLOR; /* 8 bytes */

typedef struct RECTL {
    int32_t left, top, right, bottom;
} RECTL;

typedef struct BITMAPINFOHEADER { /* 40 bytes; colour table or masks follow at byte 40 */
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
} BITMAPINFOHEADER;

#define BI_RGB 0u
#define BI_BITFIELDS 3u
#endif

/* COLORTYPE values understood by TranslateColors. */
#define COLOR_RGB 2u
#define COLOR_XYZ 3u
#define COLOR_Lab 5u
#define COLOR_CMYK 7u

/* ---- Threshold matrices and the destination surface ------------------------------------- */

typedef struct ThresholdPlane { /* 28 bytes on 32-bit, 32 on 64-bit (base at 24) */
    uint32_t width, height, xStart, yStart;
    int32_t stride;
    uint32_t reserved;
    const uint8_t* base;
} ThresholdPlane;

typedef struct ThresholdMatrixSet { /* 116 bytes on 32-bit; planes at 8 on 64-bit */
    uint32_t polarity;
    ThresholdPlane planes[4]; /* C, M, Y, K */
} ThresholdMatrixSet;

typedef struct PlaneSurface { /* 36 bytes on 32-bit; planes at 24 on 64-bit */
    int32_t width, height, stride;
    uint32_t reserved0, reserved1;
    uint8_t* planes[4]; /* C, M, Y, K */
} PlaneSurface;

/* ---- The transform ----------------------------------------------------------------------- */

typedef struct ColorTransform ColorTransform; /* opaque handle */

VELDRINA_API ColorTransform* CopyColorTransformMToH(const void* image);
VELDRINA_API int32_t FreeColorTransform(ColorTransform* transform);

/* ---- Colour translation ------------------------------------------------------------------ */

VELDRINA_API int32_t TranslateColors(ColorTransform* transform, const COLOR* inputColors,
                                     uint32_t count, uint32_t inputType, COLOR* outputColors,
                                     uint32_t outputType);
VELDRINA_API int32_t TranslateRGBBitmapBits(ColorTransform* transform, uint8_t* srcBits,
                                            int32_t layout, int32_t width, int32_t height,
                                            int32_t stride, uint8_t* dstBits);

/* ---- Conversion to printer raster -------------------------------------------------------- */

VELDRINA_API uint32_t TranslateRGBBitmapToBinary(ColorTransform* transform, uint8_t* bits,
                                                 int32_t layout, int32_t bitmapWidth,
                                                 int32_t bitmapHeight, int32_t bitmapStride,
                                                 uint8_t* out, int32_t outputKind,
                                                 const ThresholdMatrixSet* matrixSet,
                                                 uint32_t flags);
VELDRINA_API uint32_t TranslateRGBBitmapToBinaryCache(ColorTransform* transform, uint8_t* bits,
                                                      int32_t layout, int32_t bitmapWidth,
                                                      int32_t bitmapHeight, int32_t bitmapStride,
                                                      uint8_t* out, int32_t outputKind,
                                                      const ThresholdMatrixSet* matrixSet,
                                                      uint32_t flags);
VELDRINA_API uint32_t TranslateRGBBitmapToBinaryWithScaling(
    ColorTransform* transform, const uint8_t* bits, int32_t layout, int32_t bitmapWidth,
    int32_t bitmapHeight, int32_t bitmapStride, uint8_t* out, uint32_t unusedKind,
    const ThresholdMatrixSet* matrixSet, uint32_t flags, uint32_t dstWidth, uint32_t dstHeight);

VELDRINA_API uint32_t TranslateStretchRGBBitmapToBinary(
    ColorTransform* transform, const void* bits, const BITMAPINFOHEADER* bitmapInfo,
    const RECTL* sourceRect, const RECTL* destinationRect, const PlaneSurface* surface,
    const RECTL* clipRect, const ThresholdMatrixSet* matrixSet, uint32_t flags);
VELDRINA_API uint32_t TranslateStretchRGBBitmapToGrayBinary(
    ColorTransform* transform, const void* bits, const BITMAPINFOHEADER* bitmapInfo,
    const RECTL* sourceRect, const RECTL* destinationRect, const PlaneSurface* surface,
    const RECTL* clipRect, const ThresholdMatrixSet* matrixSet, uint32_t flags);

#ifdef __cplusplus
}
#endif

#endif /* VELDRINA_VELDRINA_H */
