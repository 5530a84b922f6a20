/*
 * A driver's first steps with the library: build a transform image in memory, hand it to
 * CopyColorTransformMToH, translate a few RGB pixels to CMYK, and free the transform.
 *
 * The image holds one 17-point RGB->CMYK link with 8-bit entries whose grid is a plain
 * complement with full black generation: C = 255 - R, M = 255 - G, Y = 255 - B, and K the
 * smallest of the three, taken out of C, M and Y.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "veldrina/transform_image.h"
#include "veldrina/veldrina.h"

enum { kGrid = 17, kNodes = kGrid * kGrid * kGrid, kLutSize = kNodes * 4 };

static void put32(uint8_t* p, uint32_t v) {
    memcpy(p, &v, 4);
}

/* The words of a COLOR record: the platform's own COLOR on Windows names them (rgb.red,
 * cmyk.cyan, ...); the header's COLOR elsewhere holds them as channel[0..3]. */
static void set_rgb(COLOR* color, uint16_t red, uint16_t green, uint16_t blue) {
    memset(color, 0, sizeof *color);
#if defined(_WIN32)
    color->rgb.red = red;
    color->rgb.green = green;
    color->rgb.blue = blue;
#else
    color->channel[0] = red;
    color->channel[1] = green;
    color->channel[2] = blue;
#endif
}

static void get_cmyk(const COLOR* color, uint16_t cmyk[4]) {
#if defined(_WIN32)
    cmyk[0] = color->cmyk.cyan;
    cmyk[1] = color->cmyk.magenta;
    cmyk[2] = color->cmyk.yellow;
    cmyk[3] = color->cmyk.black;
#else
    memcpy(cmyk, color->channel, 4 * sizeof cmyk[0]);
#endif
}

/* Value of grid point i: 16 i, except that the last point stands for 255. */
static int node_value(int i) {
    return i == kGrid - 1 ? 255 : 16 * i;
}

static uint8_t* build_image(uint32_t* size) {
    const uint32_t total = VELDRINA_IMAGE_LINK_TABLE + VELDRINA_LINK_RECORD_SIZE + kLutSize +
                           VELDRINA_SCRATCH_AREA_BYTES;
    uint8_t* image = calloc(1, total);
    if (image == NULL) {
        return NULL;
    }
    put32(image + VELDRINA_IMAGE_TOTAL_SIZE, total);
    put32(image + VELDRINA_IMAGE_CHAIN_ENABLED, 1);
    for (int i = 0; i < 256; ++i) { /* identity output curves, no ink limit */
        const uint16_t noLimit = 0xFFFF;
        for (int c = 0; c < 4; ++c) {
            image[VELDRINA_IMAGE_CYAN_CURVE + 256 * c + i] = (uint8_t)i;
        }
        memcpy(image + VELDRINA_IMAGE_INK_LIMIT_TABLE + 2 * i, &noLimit, 2);
    }
    put32(image + VELDRINA_IMAGE_LINK_COUNT, 1);

    uint8_t* link = image + VELDRINA_IMAGE_LINK_TABLE;
    put32(link + VELDRINA_LINK_LUT_SIZE, kLutSize);
    put32(link + VELDRINA_LINK_ENTRY_PRECISION, 1); /* 8-bit entries */
    put32(link + VELDRINA_LINK_INPUT_CHANNELS, 3);
    put32(link + VELDRINA_LINK_OUTPUT_CHANNELS, 4);
    put32(link + VELDRINA_LINK_GRID_POINTS, kGrid);
    put32(link + VELDRINA_LINK_INPUT_SPACE, VELDRINA_SPACE_RGB);
    put32(link + VELDRINA_LINK_OUTPUT_SPACE, VELDRINA_SPACE_CMYK);
    const int32_t stride[3] = {4 * kGrid * kGrid, 4 * kGrid, 4};
    for (int k = 1; k <= 7; ++k) { /* offsets to the corners of a cell */
        int32_t offset = 0;
        for (int a = 0; a < 3; ++a) {
            if (k & (1 << a)) {
                offset += stride[a];
            }
        }
        put32(link + VELDRINA_LINK_VERTEX_OFFSETS + 4 * (k - 1), (uint32_t)offset);
    }

    uint8_t* lut = link + VELDRINA_LINK_RECORD_SIZE;
    for (int r = 0; r < kGrid; ++r) {
        for (int g = 0; g < kGrid; ++g) {
            for (int b = 0; b < kGrid; ++b) {
                int cmy[3] = {255 - node_value(r), 255 - node_value(g), 255 - node_value(b)};
                int k = cmy[0] < cmy[1] ? cmy[0] : cmy[1];
                k = k < cmy[2] ? k : cmy[2];
                uint8_t* node = lut + ((r * kGrid + g) * kGrid + b) * 4;
                for (int c = 0; c < 3; ++c) {
                    node[c] = (uint8_t)(cmy[c] - k);
                }
                node[3] = (uint8_t)k;
            }
        }
    }
    *size = total;
    return image;
}

int main(void) {
    uint32_t size = 0;
    uint8_t* image = build_image(&size);
    if (image == NULL) {
        return 1;
    }
    ColorTransform* transform = CopyColorTransformMToH(image);
    free(image); /* the library keeps its own copy */
    if (transform == NULL) {
        fprintf(stderr, "the transform image was refused\n");
        return 1;
    }
    printf("transform image of %u bytes relocated\n", (unsigned)size);

    /* Eight RGB pixels in layout 1 (three bytes each), translated to 4-byte CMYK pixels. */
    uint8_t rgb[8 * 3] = {255, 255, 255, 0,   0,   0,   255, 0,   0,  0,   255, 0,
                          0,   0,   255, 128, 128, 128, 200, 100, 50, 240, 230, 140};
    COLOR in[8];
    COLOR out[8];
    for (int i = 0; i < 8; ++i) {
        set_rgb(&in[i], (uint16_t)(rgb[3 * i] * 257), (uint16_t)(rgb[3 * i + 1] * 257),
                (uint16_t)(rgb[3 * i + 2] * 257));
    }
    if (!TranslateColors(transform, in, 8, COLOR_RGB, out, COLOR_CMYK)) {
        fprintf(stderr, "translation failed\n");
        FreeColorTransform(transform);
        return 1;
    }
    printf("  R   G   B  ->   C   M   Y   K\n");
    for (int i = 0; i < 8; ++i) {
        uint16_t cmyk[4];
        get_cmyk(&out[i], cmyk);
        printf("%3d %3d %3d  -> %3d %3d %3d %3d\n", rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2],
               cmyk[0] >> 8, cmyk[1] >> 8, cmyk[2] >> 8, cmyk[3] >> 8);
    }
    FreeColorTransform(transform);
    return 0;
}
