// The black-generation block of a transform: four output curves, the black-generation and
// ink-limit tables, and the flags that steer black generation.
#pragma once

#include <cstdint>

namespace veldrina {

struct BlackGenParams {
    const uint8_t* cyanCurve;     // 256 bytes
    const uint8_t* magentaCurve;  // 256 bytes
    const uint8_t* yellowCurve;   // 256 bytes
    const uint8_t* blackCurve;    // 256 bytes
    const uint8_t*
        blackTable;  // 256 little-endian 16-bit entries: hi byte neutral K, lo byte saturated K
    const uint8_t* inkLimitTable;  // 256 little-endian 16-bit entries: greatest C+M+Y+K at K
    uint32_t blackFlags;           // bits 0..3, see black_generation.h
};

}  // namespace veldrina
