// The recursive ordered-dither matrix: M(2n) = [4 M(n), 4 M(n) + 2; 4 M(n) + 3, 4 M(n) + 1].
#include <stdexcept>

#include "threshold_matrix.h"

namespace veldrina::screens {

ThresholdMatrix MakeBayer(uint32_t size) {
    if (size < 2 || size > 256 || (size & (size - 1)) != 0) {
        throw std::invalid_argument("ordered-dither size must be a power of two from 2 to 256");
    }
    std::vector<uint32_t> ranks(size_t{size} * size);
    for (uint32_t y = 0; y < size; ++y) {
        for (uint32_t x = 0; x < size; ++x) {
            // Interleave the bits of (x XOR y) and y; the finest level is the most significant
            // digit, so neighbouring cells are far apart in the fill order.
            uint32_t rank = 0;
            for (uint32_t bit = 1; bit < size; bit <<= 1) {
                const uint32_t xb = (x & bit) != 0 ? 1 : 0;
                const uint32_t yb = (y & bit) != 0 ? 1 : 0;
                rank = (rank << 2) | ((xb ^ yb) << 1) | yb;
            }
            ranks[size_t{y} * size + x] = rank;
        }
    }
    return MatrixFromRanks(size, size, ranks);
}

}  // namespace veldrina::screens
