// COLOR records by their four 16-bit words, whichever COLOR the public header took: our own
// (the words alone, 8 bytes) or the platform's union of sizeof(COLOR) bytes (16 on x64) that
// begins with them. Bytes past the words are zero in a record made here.
#pragma once

#include <cstdint>
#include <cstring>

#include "veldrina/veldrina.h"

namespace vtest {

inline COLOR MakeColor(uint16_t w0, uint16_t w1, uint16_t w2, uint16_t w3) {
    COLOR record;
    std::memset(&record, 0, sizeof record);
    const uint16_t words[4] = {w0, w1, w2, w3};
    std::memcpy(&record, words, sizeof words);
    return record;
}

inline uint16_t ColorWord(const COLOR& record, int word) {
    uint16_t w;
    std::memcpy(&w, reinterpret_cast<const uint8_t*>(&record) + 2 * word, sizeof w);
    return w;
}

}  // namespace vtest
