/*
 * VELDRINA: colour matching and halftoning for colour printer drivers.
 *
 * The nine exported functions and the records that cross the library's boundary. Everything a
 * driver needs is here; nothing else of the library is visible from outside. The byte format of
 * the transform image that CopyColorTransformMToH takes is in veldrina/transform_image.h.
 *
 * Life of a transform
 *   A driver builds a transform image (one flat block: header, tone tables, black-generation
 *   tables, link records, grid tables, cache blocks and room for three scratch areas), hands it
 *   to CopyColorTransformMToH, keeps the handle for as long as it prints with it, passes it to
 *   every translate call and releases it with FreeColorTransform.
 *
 * Conventions shared by every export
 *   - Arguments are checked in a fixed order before anything is written; a refused call returns
 *     0 and leaves every caller buffer as it was (exceptions are named below).
 *   - Working pixels: every source pixel becomes 4 bytes with values 0..255: R, G, B and a 0
 *     before conversion; C, M, Y, K after conversion to CMYK. Channel c is byte c everywhere:
 *     in the grids, the threshold planes and the output planes.
 *   - Pixel layouts of the RGB-bitmap exports (`layout`): 1 = three bytes R, G, B; 2 = four bytes
 *     R, G, B and a byte that is not read; 3 = four bytes, a byte that is not read, then R, G, B.
 *   - 1-bit output: the leftmost pixel of a byte is its most significant bit (0x80 >> (x & 7)).
 *   - Result words of the raster exports: 0 on failure; otherwise odd, with bit 0x02 set when
 *     the C plane received at least one dot in the call, 0x04 for M, 0x08 for Y, 0x10 for K
 *     (a dot as screening decided it, before any inversion of the written bits).
 *   - Memory: the only allocations are EngAllocMem(FL_ZERO_MEMORY, size, 0x736D6344 "Dcms")
 *     blocks: the transform itself, and a temporary row buffer of one call for rows wider than
 *     4800 pixels (or more than 4800 colours), released before the call returns. Rows of up to
 *     4800 pixels are converted in the transform's own scratch areas and allocate nothing.
 *   - Nothing is logged, no file is opened, no thread is started, nothing global is kept.
 *
 * Threads
 *   Every translate call writes the transform's chain-driver slot and scratch areas, and engine
 *   B writes the link result caches inside the transform. Calls that share one transform must
 *   therefore not overlap: serialise them, or give each thread its own copy (one
 *   CopyColorTransformMToH per thread from the same image). Calls on different copies may run in
 *   parallel on any threads. Source bitmaps, threshold matrix sets, colour tables and the
 *   caller's image are only read (except the wide rows of layout 2 named below, which are
 *   converted where they lie), so they may be shared between parallel calls.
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

/* EngAllocMem returns `size` bytes (zero-filled when `flags` has FL_ZERO_MEMORY) or null;
 * EngFreeMem releases a block EngAllocMem returned. */
#if !defined(_WINDDI_) /* winddi.h declares them alike */
void* VELDRINA_CALL EngAllocMem(VELDRINA_ULONG flags, VELDRINA_ULONG size, VELDRINA_ULONG tag);
void VELDRINA_CALL EngFreeMem(void* block);
#endif

/* ---- Windows colour-management and bitmap records --------------------------------------- */

/* COLOR: four unsigned 16-bit words. COLOR_RGB uses words 0, 1, 2 for red, green, blue (word 3
 * is neither read nor written); COLOR_CMYK uses words 0..3 for cyan, magenta, yellow, black.
 * RECTL: right and bottom are exclusive. BITMAPINFOHEADER: the source of the stretched
 * conversions; of it only biWidth, biHeight, biBitCount and biCompression are read, and its
 * colour table (2, 16 or 256 entries, always in full) or its three BI_BITFIELDS masks are read
 * at byte 40 from the start of the header. */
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

/* One threshold matrix, tiled over the output: cell (x, y) is the byte at
 * base + y * stride + x. Output row r of a call uses matrix row (yStart + r) mod height; every
 * output row starts at column xStart and wraps at width. A call refuses a set in which any plane
 * it validates has xStart >= width or yStart >= height; base and stride are trusted (a negative
 * stride tiles rows stored upwards). Matrix sets are only read. */
typedef struct ThresholdPlane { /* 28 bytes on 32-bit, 32 on 64-bit (base at 24) */
    uint32_t width, height, xStart, yStart;
    int32_t stride;
    uint32_t reserved;
    const uint8_t* base;
} ThresholdPlane;

/* The four planes screen working bytes 0..3 (C, M, Y, K). Direct rule: a byte v makes a dot when
 * v > t; inverted rule: a dot when v > 255 - t. Which rule `polarity` selects depends on the call:
 * TranslateRGBBitmapToBinary(Cache) inverts for 0 and compares directly otherwise; the stretched
 * conversions compare directly for 1 and invert otherwise; the scaling conversion always
 * compares directly. A dot prints as a 1 bit, or as a 0 bit where the call's flag 0x02 inverts
 * the output. */
typedef struct ThresholdMatrixSet { /* 116 bytes on 32-bit; planes at 8 on 64-bit */
    uint32_t polarity;
    ThresholdPlane planes[4]; /* C, M, Y, K */
} ThresholdMatrixSet;

/* The destination band of the stretched conversions: four 1-bit planes of width x |height|
 * pixels, rows `stride` bytes apart in every plane. height > 0: row y starts y * stride bytes
 * after a plane's pointer; height < 0: rows are stored last row first. Only the bits inside the
 * clip rectangle of a call are written; every other bit and byte of the planes is left alone. */
typedef struct PlaneSurface { /* 36 bytes on 32-bit; planes at 24 on 64-bit */
    int32_t width, height, stride;
    uint32_t reserved0, reserved1;
    uint8_t* planes[4]; /* C, M, Y, K */
} PlaneSurface;

/* ---- The transform ----------------------------------------------------------------------- */

typedef struct ColorTransform ColorTransform; /* opaque handle */

/* Copies the caller's transform image (totalSize bytes, veldrina/transform_image.h) into one
 * block from EngAllocMem and fixes its internal addresses. The image is only read, and read
 * once: it may be freed or reused as soon as the call returns. Result: the transform handle, or
 * null for a null image, an image whose sizes are inconsistent (totalSize below the fixed header
 * plus the link records, or below the variable part plus the three scratch areas; sizes whose
 * sum overflows) or a failed allocation; nothing is allocated in those cases. */
VELDRINA_API ColorTransform* VELDRINA_CALL CopyColorTransformMToH(const void* image);
/* Releases a transform returned by CopyColorTransformMToH (null is ignored). Result: 0. */
VELDRINA_API int32_t VELDRINA_CALL FreeColorTransform(ColorTransform* transform);

/* ---- Colour translation ------------------------------------------------------------------ */

/* Converts `count` COLOR records of type inputType (COLOR_RGB or COLOR_CMYK) into records of
 * type outputType through the transform. inputColors and outputColors hold `count` records each
 * and may be the same array. Words become bytes by rounding w / 257 (65535 -> 255) and bytes
 * become words as b * 257. Allocates a temporary block of 4 * count bytes when count > 4800.
 * Result: 1 on success. 0 for a null transform, count above INT32_MAX, a failed allocation, an
 * unsupported input or output type (COLOR_XYZ and COLOR_Lab are not converted), or a transform
 * whose chain does not run from the input type's space to the output type's; outputColors is
 * written only on success. */
VELDRINA_API int32_t VELDRINA_CALL TranslateColors(ColorTransform* transform,
                                                   const COLOR* inputColors, uint32_t count,
                                                   uint32_t inputType, COLOR* outputColors,
                                                   uint32_t outputType);
/* Converts an RGB bitmap of `layout` 1, 2 or 3 (width x height pixels, rows `stride` bytes apart
 * in source and destination alike) from RGB to RGB through the transform: into dstBits, or in
 * place when dstBits is null. Layout 2 writes 0 into byte 3 of each pixel, layout 3 into byte 0.
 * Rows wider than 4800 pixels: layout 2 is converted where it lies in srcBits (so srcBits is
 * written even when dstBits is given); layouts 1 and 3 use one temporary buffer of 4 * width
 * bytes for the call. Only transforms whose chain runs from "RGB " to "RGB " or "CMY " convert;
 * with any other every row is copied through unconverted and the result is 0.
 * Result: 0 for a negative width or height, a null srcBits or transform, another layout or a
 * failed allocation (nothing written); 1 for height 0; otherwise the conversion's result for the
 * last row (1 converted, 0 not), every row being written either way. */
VELDRINA_API int32_t VELDRINA_CALL TranslateRGBBitmapBits(ColorTransform* transform,
                                                          uint8_t* srcBits, int32_t layout,
                                                          int32_t width, int32_t height,
                                                          int32_t stride, uint8_t* dstBits);

/* ---- Conversion to printer raster -------------------------------------------------------- */

/* Converts an RGB bitmap at its own size to 1-bit CMYK raster: each row is converted from RGB to
 * CMYK through the transform (tone tables, link chain, inversion, black generation, ink limit),
 * screened against matrixSet and packed into `out`.
 *   bits, layout, bitmapWidth (>= 0), bitmapHeight, bitmapStride: the source. A negative height
 *     means the rows are stored last row first (source row 0 at bits + (|height| - 1) * stride).
 *   outputKind 4: four planes C, M, Y, K one after the other, each of rowBytes * |height| bytes
 *     with rowBytes = (width + 7) / 8; row r of plane p at out + p * planeSize + r * rowBytes.
 *   outputKind 1: two 4-bit pixels per byte, (width + 1) / 2 bytes a row, rows consecutive; the
 *     first pixel in the high half: bit 7 C, 6 M, 5 Y, 4 K, then bits 3..0 for the second.
 *   flags 0x01: the rows are taken as already matched (only inversion and black generation run;
 *     this needs a transform whose black mode is 3); 0x02: a dot is written as 0 (unused bits of
 *     a partial last byte are then 1); 0x04: no colour conversion, the bytes are screened as read.
 *   Rows wider than 4800 pixels: layout 2 is converted and screened where it lies in `bits`;
 *   layouts 1 and 3 take one temporary buffer of 4 * width bytes for the call.
 * Result: the result word (see the conventions above); 0 for a negative width, a null pointer,
 * an invalid matrix set, height INT32_MIN, an output kind other than 1 or 4, a layout other than
 * 1, 2 or 3 or a failed allocation (nothing written); 1 for height 0. When the conversion of the
 * last row fails the result is 0 although every row has been written. */
VELDRINA_API uint32_t VELDRINA_CALL TranslateRGBBitmapToBinary(
    ColorTransform* transform, uint8_t* bits, int32_t layout, int32_t bitmapWidth,
    int32_t bitmapHeight, int32_t bitmapStride, uint8_t* out, int32_t outputKind,
    const ThresholdMatrixSet* matrixSet, uint32_t flags);
/* The same conversion as TranslateRGBBitmapToBinary, with the same arguments and results. */
VELDRINA_API uint32_t VELDRINA_CALL TranslateRGBBitmapToBinaryCache(
    ColorTransform* transform, uint8_t* bits, int32_t layout, int32_t bitmapWidth,
    int32_t bitmapHeight, int32_t bitmapStride, uint8_t* out, int32_t outputKind,
    const ThresholdMatrixSet* matrixSet, uint32_t flags);
/* Rescales an RGB bitmap of layout 2 (bitmapWidth > 0 pixels, bitmapHeight != 0 rows, negative
 * for rows stored last row first) by bilinear interpolation between converted CMYK source rows
 * to dstWidth x dstHeight pixels, screens and writes four consecutive planes C, M, Y, K of
 * dstHeight * ((dstWidth + 7) / 8) bytes each; every byte of every row is written whole, the
 * bits after the last pixel of a row are 0. unusedKind is not read. flags 0x01 as in
 * TranslateRGBBitmapToBinary; 0x04 makes the call do nothing and return 1.
 * Allocates nothing (the two source rows live in the transform's scratch areas).
 * Result: 0 for invalid arguments (a null pointer, an invalid matrix set, a zero size, steps or
 * positions beyond the fixed point, strides that do not fit) with nothing written; 1 with
 * nothing written for a layout other than 2, a source wider than 4800 pixels or flag 0x04;
 * otherwise the conversion's result for the first source row (1), every row being written
 * either way. */
VELDRINA_API uint32_t VELDRINA_CALL TranslateRGBBitmapToBinaryWithScaling(
    ColorTransform* transform, const uint8_t* bits, int32_t layout, int32_t bitmapWidth,
    int32_t bitmapHeight, int32_t bitmapStride, uint8_t* out, uint32_t unusedKind,
    const ThresholdMatrixSet* matrixSet, uint32_t flags, uint32_t dstWidth, uint32_t dstHeight);

/* Stretches the source rectangle of a device-independent bitmap (1, 4 or 8 bits per pixel with a
 * colour table; 16 or 32 bits with BI_RGB or BI_BITFIELDS masks; 24 bits) onto the destination
 * rectangle of the surface by nearest-neighbour sampling, converts it from RGB to CMYK,
 * screens it and writes the bits inside the clip rectangle into the four planes; nothing outside
 * the clip is touched. A source rectangle with left > right or top > bottom is mirrored; a
 * destination with top > bottom is mirrored vertically. The source rectangle lies inside the
 * bitmap, the clip inside both the destination and the surface; rows of the bitmap are DWORD
 * aligned, stored bottom-up for biHeight > 0 and top-down for biHeight < 0.
 * flags 0x02: dots are written as 0 bits; 0x04: no colour conversion; 0x01 and 0x10 go to the
 * row pipeline (0x01 already matched, 0x10 its gray path).
 * Allocates one temporary row buffer for the call when the source rectangle is wider than 4800
 * pixels. Result: the result word; 0 for any invalid argument (null pointers, an empty or
 * misplaced rectangle, an invalid matrix set, an unsupported bit count) or a failed allocation,
 * with nothing written to the surface; 0 also when the first source row's conversion fails,
 * although every row is written. */
VELDRINA_API uint32_t VELDRINA_CALL TranslateStretchRGBBitmapToBinary(
    ColorTransform* transform, const void* bits, const BITMAPINFOHEADER* bitmapInfo,
    const RECTL* sourceRect, const RECTL* destinationRect, const PlaneSurface* surface,
    const RECTL* clipRect, const ThresholdMatrixSet* matrixSet, uint32_t flags);
/* The stretched conversion in black only: each pixel's K = 255 - (77 R + 151 G + 28 B) / 256
 * (after the tone tables unless flag 0x01), screened against plane 3 and written into the
 * surface's fourth plane. The C, M and Y plane pointers and matrix planes are neither validated
 * nor read (they may be null). Only flags 0x01 and 0x02 are read. Result: 0 on failure as for
 * TranslateStretchRGBBitmapToBinary; otherwise 1, plus 0x10 when any K dot was set. */
VELDRINA_API uint32_t VELDRINA_CALL TranslateStretchRGBBitmapToGrayBinary(
    ColorTransform* transform, const void* bits, const BITMAPINFOHEADER* bitmapInfo,
    const RECTL* sourceRect, const RECTL* destinationRect, const PlaneSurface* surface,
    const RECTL* clipRect, const ThresholdMatrixSet* matrixSet, uint32_t flags);

#ifdef __cplusplus
}
#endif

#endif /* VELDRINA_VELDRINA_H */
