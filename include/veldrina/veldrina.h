/*
 * VELDRINA: colour matching and halftoning for colour printer drivers.
 *
 * The nine exported functions and the records that cross the library's boundary. Everything a
 * driver needs is here; nothing else of the library is visible from outside.
 *
 * The memory services EngAllocMem/EngFreeMem are imported from the platform (libveldrina_host on
 * the C heap here; a library loaded before libveldrina with global scope may replace them).
 */
#ifndef VELDRINA_VELDRINA_H
#define VELDRINA_VELDRINA_H

#include <stdint.h>

/* The platform's own definitions on Windows: COLOR and the COLORTYPE values (icm.h), RECTL and
 * BITMAPINFOHEADER (windows.h); the memory services are declared as the platform's winddi.h
 * declares them. The platform's COLOR is a union of sizeof(COLOR) bytes (16 on x64, 8 on x86);
 * record i of an array lies at byte i x sizeof(COLOR), its four 16-bit words at its start.
 * Every function uses the driver calling convention (APIENTRY: __stdcall on x86). The DLL
 * exports by its module-definition file; a driver imports. Elsewhere the records are our own
 * below, COLOR 8 bytes. */
#if defined(_WIN32)
#include <windows.h>
/* icm.h also declares the user-mode colour-management TranslateColors; it is kept out of the
 * way under another name (include icm.h after this header, not before). */
#define TranslateColors IcmTranslateColors
#include <icm.h>
#undef TranslateColors
#define VELDRINA_CALL APIENTRY
#define VELDRINA_ULONG ULONG
#ifndef FL_ZERO_MEMORY
#define FL_ZERO_MEMORY 0x00000001
#endif
#if defined(VELDRINA_BUILDING_DLL)
#define VELDRINA_API
#else
#define VELDRINA_API __declspec(dllimport)
#endif
#else
#define VELDRINA_CALL
#define VELDRINA_ULONG uint32_t
#define VELDRINA_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Platform memory services (imported) ------------------------------------------------ */

#if !defined(_WIN32)
#define FL_ZERO_MEMORY 0x00000001u
#endif

#if !defined(_WINDDI_) /* winddi.h declares them alike */
void* VELDRINA_CALL EngAllocMem(VELDRINA_ULONG flags, VELDRINA_ULONG size, VELDRINA_ULONG tag);
void VELDRINA_CALL EngFreeMem(void* block);
#endif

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

/* COLORTYPE values understood by TranslateColors. */
#define COLOR_RGB 2u
#define COLOR_XYZ 3u
#define COLOR_Lab 5u
#define COLOR_CMYK 7u
#endif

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

VELDRINA_API ColorTransform* VELDRINA_CALL CopyColorTransformMToH(const void* image);
VELDRINA_API int32_t VELDRINA_CALL FreeColorTransform(ColorTransform* transform);

/* ---- Colour translation ------------------------------------------------------------------ */

VELDRINA_API int32_t VELDRINA_CALL TranslateColors(ColorTransform* transform,
                                                   const COLOR* inputColors, uint32_t count,
                                                   uint32_t inputType, COLOR* outputColors,
                                                   uint32_t outputType);
VELDRINA_API int32_t VELDRINA_CALL TranslateRGBBitmapBits(ColorTransform* transform,
                                                          uint8_t* srcBits, int32_t layout,
                                                          int32_t width, int32_t height,
                                                          int32_t stride, uint8_t* dstBits);

/* ---- Conversion to printer raster -------------------------------------------------------- */

VELDRINA_API uint32_t VELDRINA_CALL TranslateRGBBitmapToBinary(
    ColorTransform* transform, uint8_t* bits, int32_t layout, int32_t bitmapWidth,
    int32_t bitmapHeight, int32_t bitmapStride, uint8_t* out, int32_t outputKind,
    const ThresholdMatrixSet* matrixSet, uint32_t flags);
VELDRINA_API uint32_t VELDRINA_CALL TranslateRGBBitmapToBinaryCache(
    ColorTransform* transform, uint8_t* bits, int32_t layout, int32_t bitmapWidth,
    int32_t bitmapHeight, int32_t bitmapStride, uint8_t* out, int32_t outputKind,
    const ThresholdMatrixSet* matrixSet, uint32_t flags);
VELDRINA_API uint32_t VELDRINA_CALL TranslateRGBBitmapToBinaryWithScaling(
    ColorTransform* transform, const uint8_t* bits, int32_t layout, int32_t bitmapWidth,
    int32_t bitmapHeight, int32_t bitmapStride, uint8_t* out, uint32_t unusedKind,
    const ThresholdMatrixSet* matrixSet, uint32_t flags, uint32_t dstWidth, uint32_t dstHeight);

VELDRINA_API uint32_t VELDRINA_CALL TranslateStretchRGBBitmapToBinary(
    ColorTransform* transform, const void* bits, const BITMAPINFOHEADER* bitmapInfo,
    const RECTL* sourceRect, const RECTL* destinationRect, const PlaneSurface* surface,
    const RECTL* clipRect, const ThresholdMatrixSet* matrixSet, uint32_t flags);
VELDRINA_API uint32_t VELDRINA_CALL TranslateStretchRGBBitmapToGrayBinary(
    ColorTransform* transform, const void* bits, const BITMAPINFOHEADER* bitmapInfo,
    const RECTL* sourceRect, const RECTL* destinationRect, const PlaneSurface* surface,
    const RECTL* clipRect, const ThresholdMatrixSet* matrixSet, uint32_t flags);

#ifdef __cplusplus
}
#endif

#endif /* VELDRINA_VELDRINA_H */
