// Buffer sizes computed in 64 bits, checked against what this machine can address before they
// are allocated (a 32-bit build cannot hold every page the pixel limit lets through).
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

namespace veldrina::cli {

// `count` items of `itemBytes` bytes, or std::runtime_error naming `what`.
inline size_t CheckedBytes(uint64_t count, uint64_t itemBytes, const char* what) {
    constexpr uint64_t kMost = uint64_t{std::numeric_limits<ptrdiff_t>::max()};
    if (itemBytes != 0 && count > kMost / itemBytes) {
        throw std::runtime_error(std::string(what) + ": " + std::to_string(count) + " x " +
                                 std::to_string(itemBytes) +
                                 " bytes is more than this machine can address");
    }
    return static_cast<size_t>(count * itemBytes);
}

}  // namespace veldrina::cli
