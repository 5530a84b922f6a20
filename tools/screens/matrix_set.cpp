// Ranks to thresholds, the library's view of a set, and the checks a set must pass.
#include <stdexcept>
#include <string>

#include "threshold_matrix.h"

namespace veldrina::screens {

namespace {
constexpr uint64_t kThresholdLevels = 256;  // thresholds 0..255
constexpr char kColorants[4] = {'C', 'M', 'Y', 'K'};
}  // namespace

// Turns a fill order into thresholds by scaling rank r to 256 r / N, rounded down. In a 4 x 4
// matrix rank 5 gives 5 * 256 / 16 = 80 and the last rank, 15, gives 240. Because a rank is below
// N the result stays below 256 and fits the byte.
ThresholdMatrix MatrixFromRanks(uint32_t width, uint32_t height,
                                const std::vector<uint32_t>& ranks) {
    // Widened before multiplying: 65536 x 65536 would wrap to 0 in 32 bits.
    const uint64_t count = uint64_t{width} * height;
    if (count == 0 || ranks.size() != count) {
        throw std::invalid_argument("rank table does not match the matrix size");
    }
    ThresholdMatrix matrix{width, height, std::vector<uint8_t>(count)};
    std::vector<bool> seen(count, false);
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t rank = ranks[i];
        // The range test must come first, as it guards the index into seen. With exactly count
        // entries, all in range and none repeated, every rank from 0 to count - 1 occurs once.
        if (rank >= count || seen[rank]) {
            throw std::invalid_argument("ranks are not a permutation of the cells");
        }
        seen[rank] = true;
        // floor(256 r / N): every level gets N / 256 cells when N is a multiple of 256.
        matrix.cells[i] = static_cast<uint8_t>(rank * kThresholdLevels / count);
    }
    return matrix;
}

// The result borrows the cells: each base points into set, so set must outlive it and its cell
// vectors must not be resized meanwhile.
ThresholdMatrixSet ToLibrarySet(const MatrixSet& set) {
    ValidateMatrixSet(set);
    ThresholdMatrixSet out{};
    out.polarity = set.polarity;
    for (size_t p = 0; p < 4; ++p) {
        const ThresholdMatrix& m = set.planes[p];
        out.planes[p].width = m.width;
        out.planes[p].height = m.height;
        out.planes[p].xStart = set.xStart[p];
        out.planes[p].yStart = set.yStart[p];
        // Rows are packed without padding, so the stride equals the width. The 65536 limit checked
        // by ValidateMatrixSet keeps the cast in range.
        out.planes[p].stride = static_cast<int32_t>(m.width);
        out.planes[p].base = m.cells.data();
    }
    return out;
}

// Returns a copy with its start rows moved on, each plane wrapping at its own height; the cells
// stay shared with the input.
ThresholdMatrixSet ShiftRows(const ThresholdMatrixSet& set, uint64_t rows) {
    ThresholdMatrixSet shifted = set;
    for (ThresholdPlane& plane : shifted.planes) {
        // A zero height would divide by zero, and a yStart outside the plane is passed on
        // unchanged, not wrapped into a valid one.
        if (plane.height != 0 && plane.yStart < plane.height) {
            // With yStart 6, rows 5 and height 8 the new start is 11 % 8 = 3.
            plane.yStart = static_cast<uint32_t>((plane.yStart + rows) % plane.height);
        }
    }
    return shifted;
}

// Throws at the first broken rule, going through the planes in C, M, Y, K order and then the
// polarity.
void ValidateMatrixSet(const MatrixSet& set) {
    for (size_t p = 0; p < 4; ++p) {
        const ThresholdMatrix& m = set.planes[p];
        const std::string name = std::string("matrix ") + kColorants[p];
        if (m.width == 0 || m.height == 0) {
            throw std::runtime_error(name + " is empty");
        }
        // The library takes the row stride as a signed 32-bit value.
        if (m.width > 65536 || m.height > 65536) {
            throw std::runtime_error(name + " is larger than 65536 cells on a side");
        }
        if (m.cells.size() != uint64_t{m.width} * m.height) {
            throw std::runtime_error(name + " holds " + std::to_string(m.cells.size()) +
                                     " cells, not " + std::to_string(m.width) + " x " +
                                     std::to_string(m.height));
        }
        // Starts are zero-based cell positions, so a plane 8 cells wide takes 0 to 7.
        if (set.xStart[p] >= m.width) {
            throw std::runtime_error(name + ": xStart " + std::to_string(set.xStart[p]) +
                                     " is not below its width " + std::to_string(m.width));
        }
        if (set.yStart[p] >= m.height) {
            throw std::runtime_error(name + ": yStart " + std::to_string(set.yStart[p]) +
                                     " is not below its height " + std::to_string(m.height));
        }
    }
    if (set.polarity > 1) {
        throw std::runtime_error("polarity must be 0 (inverted thresholds) or 1 (direct), not " +
                                 std::to_string(set.polarity));
    }
}

}  // namespace veldrina::screens
