/*
 * The transform image: the byte format that a driver (or the tools that build transforms for it)
 * hands to CopyColorTransformMToH. Offsets are in bytes from the start of the image, or of a link
 * record; every multi-byte field is little-endian; the 4-byte address slots are ignored on input.
 *
 *   0      header: totalSize, chainEnabled, blackMode, reserved, tone tables A and B,
 *          black-generation block (six address slots and blackFlags), linkCount, links,
 *          engineFlag, chainDriver, scratchRow1, scratchRow2
 *   588    four 256-byte output curves (C, M, Y, K)
 *   1612   black-generation table, 256 16-bit entries (high byte: neutral K, low byte: K at
 *          full saturation, for the smallest of C, M, Y)
 *   2124   ink-limit table, 256 16-bit entries (greatest C + M + Y + K at each K)
 *   2636   linkCount link records of 104 bytes, in chain order
 *   then   the grid tables of all links, then their result caches (each as long as its record
 *          says), then two scratch rows of 19200 bytes and an intermediate row of 38400 bytes
 */
#ifndef VELDRINA_TRANSFORM_IMAGE_H
#define VELDRINA_TRANSFORM_IMAGE_H

/* Header and fixed tables. */
#define VELDRINA_IMAGE_TOTAL_SIZE 0u
#define VELDRINA_IMAGE_CHAIN_ENABLED 4u /* the link chain runs only when this is 1 */
#define VELDRINA_IMAGE_BLACK_MODE 8u    /* 0: none; 3: K cleared, then generated; else on K */
#define VELDRINA_IMAGE_TONE_ENABLE_A 16u
#define VELDRINA_IMAGE_TONE_TABLE_A 20u
#define VELDRINA_IMAGE_TONE_ENABLE_B 276u
#define VELDRINA_IMAGE_TONE_TABLE_B 280u /* applied before table A when both are enabled */
#define VELDRINA_IMAGE_BLACK_GEN_PARAMS 536u
#define VELDRINA_IMAGE_BLACK_FLAGS 560u
#define VELDRINA_IMAGE_LINK_COUNT 564u
#define VELDRINA_IMAGE_LINKS 568u
#define VELDRINA_IMAGE_ENGINE_FLAG 572u /* non-zero: engine B with its result caches */
#define VELDRINA_IMAGE_CHAIN_DRIVER 576u
#define VELDRINA_IMAGE_SCRATCH_ROW_1 580u
#define VELDRINA_IMAGE_SCRATCH_ROW_2 584u
#define VELDRINA_IMAGE_CYAN_CURVE 588u
#define VELDRINA_IMAGE_MAGENTA_CURVE 844u
#define VELDRINA_IMAGE_YELLOW_CURVE 1100u
#define VELDRINA_IMAGE_BLACK_CURVE 1356u
#define VELDRINA_IMAGE_BLACK_TABLE 1612u
#define VELDRINA_IMAGE_INK_LIMIT_TABLE 2124u
#define VELDRINA_IMAGE_LINK_TABLE 2636u

/* One link record. */
#define VELDRINA_LINK_RECORD_SIZE 104u
#define VELDRINA_LINK_LUT_SIZE 0u
#define VELDRINA_LINK_LUT 4u
#define VELDRINA_LINK_ENTRY_PRECISION 8u  /* 1: 8-bit grid entries; else 16-bit */
#define VELDRINA_LINK_INPUT_CHANNELS 12u  /* 3 or 4 */
#define VELDRINA_LINK_OUTPUT_CHANNELS 16u /* 3 or 4 */
#define VELDRINA_LINK_GRID_POINTS 20u     /* 17 or 33 */
#define VELDRINA_LINK_INPUT_SPACE 24u
#define VELDRINA_LINK_OUTPUT_SPACE 28u
#define VELDRINA_LINK_VERTEX_OFFSETS 32u /* 15 signed entry offsets to a cell's corners */
#define VELDRINA_LINK_CACHE_BLOCK 92u
#define VELDRINA_LINK_CACHE_BLOCK_SIZE 96u
#define VELDRINA_LINK_ROW_SCRATCH 100u

/* The scratch areas behind the variable part. */
#define VELDRINA_SCRATCH_ROW_BYTES 19200u      /* 4800 working pixels of 4 bytes */
#define VELDRINA_INTERMEDIATE_ROW_BYTES 38400u /* 4800 intermediate pixels of 8 bytes */
#define VELDRINA_SCRATCH_AREA_BYTES \
    (2u * VELDRINA_SCRATCH_ROW_BYTES + VELDRINA_INTERMEDIATE_ROW_BYTES)

/* Colour-space signatures: ICC four-character codes as 32-bit values. */
#define VELDRINA_SPACE_RGB 0x52474220u  /* "RGB " */
#define VELDRINA_SPACE_CMY 0x434D5920u  /* "CMY " */
#define VELDRINA_SPACE_CMYK 0x434D594Bu /* "CMYK" */
#define VELDRINA_SPACE_XYZ 0x58595A20u  /* "XYZ " */
#define VELDRINA_SPACE_LAB 0x4C616220u  /* "Lab " */

/* blackFlags bits. */
#define VELDRINA_BLACK_REMOVE_UNDER_COLOR 0x1u /* take the gray component out of C, M, Y */
#define VELDRINA_BLACK_GENERATE 0x2u           /* K from the black-generation table */
#define VELDRINA_BLACK_SOLID_RULE_B 0x4u       /* C = M = Y = 255, or K = 255: pure K */
#define VELDRINA_BLACK_SOLID_RULE_A 0x8u       /* C = M = Y = 255 with K = 0: pure K; beats B */

#endif /* VELDRINA_TRANSFORM_IMAGE_H */
