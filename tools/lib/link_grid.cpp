/*
 * Converts between node indices, input values and stored bytes of a 17- or 33-point grid, and
 * evaluates the grid in integers. SampleGrid and GridFromBytes build a GridTable, GridBytes writes
 * its entries out again, and InterpolateGrid reads it at the vertices and weights that SimplexOf
 * picks. NodeValue and SimplexOf both take their split from AddressingFor, so sampling and
 * evaluation agree on where a node lies.
 */
#include "link_grid.h"

#include <algorithm>
#include <stdexcept>

#include "image_format.h"

namespace veldrina::tools {

GridAddressing AddressingFor(int gridPoints, int bits) {
    if ((gridPoints != 17 && gridPoints != 33) || (bits != 8 && bits != 16)) {
        throw std::invalid_argument("grid addressing needs 17 or 33 points and 8 or 16 bits");
    }
    // 17 points: 16 cells; 33 points: 32 cells, each 2^shift values wide.
    const int cellBits = gridPoints == 17 ? 4 : 5;
    const int shift = bits - cellBits;
    // For 17 points and 8 bits this gives shift 4, mask 15, last cell 15 and full fraction 16. The
    // full fraction is one above what the mask can yield.
    return {shift, (1 << shift) - 1, gridPoints - 2, 1 << shift};
}

uint32_t NodeValue(int gridPoints, int index, int bits) {
    const GridAddressing a = AddressingFor(gridPoints, bits);
    // Shifting the last index would overflow the input range: 16 << 4 is 256, one more than 8 bits
    // hold.
    if (index == gridPoints - 1) {
        return (1u << bits) - 1;
    }
    return static_cast<uint32_t>(index) << a.shift;
}

size_t GridTable::NodeCount() const {
    size_t nodes = 1;
    for (int i = 0; i < inputChannels; ++i) {
        nodes *= static_cast<size_t>(gridPoints);
    }
    return nodes;
}

GridTable SampleGrid(int gridPoints, int inputChannels, int outputChannels, int entryBytes,
                     int inputBits, const std::function<Pixel(const Pixel&)>& sample) {
    GridTable grid{gridPoints, inputChannels, outputChannels, entryBytes, {}};
    const size_t nodes = grid.NodeCount();
    // The stride is 4 entries per node even when outputChannels is 3.
    grid.entries.resize(nodes * 4);
    for (size_t node = 0; node < nodes; ++node) {
        Pixel values{0, 0, 0, 0};
        size_t rest = node;
        // The node number is read as digits in base gridPoints, last axis first. With 17 points
        // and 3 channels, node 20 gives indices 0, 1, 3, which are the 8-bit values 0, 16, 48.
        for (int a = inputChannels - 1; a >= 0; --a) {
            const int index = static_cast<int>(rest % static_cast<size_t>(gridPoints));
            rest /= static_cast<size_t>(gridPoints);
            values[static_cast<size_t>(a)] =
                static_cast<uint16_t>(NodeValue(gridPoints, index, inputBits));
        }
        const Pixel out = sample(values);
        for (size_t c = 0; c < 4; ++c) {
            grid.entries[node * 4 + c] = out[c];
        }
    }
    return grid;
}

std::vector<uint8_t> GridBytes(const GridTable& grid) {
    std::vector<uint8_t> bytes(grid.entries.size() * static_cast<size_t>(grid.entryBytes));
    for (size_t i = 0; i < grid.entries.size(); ++i) {
        if (grid.entryBytes == 1) {
            bytes[i] = static_cast<uint8_t>(grid.entries[i]);
        } else {
            WriteU16(bytes, 2 * i, grid.entries[i]);
        }
    }
    return bytes;
}

GridTable GridFromBytes(const uint8_t* lut, int gridPoints, int inputChannels, int outputChannels,
                        int entryBytes) {
    GridTable grid{gridPoints, inputChannels, outputChannels, entryBytes, {}};
    // No length is passed in, so lut must hold NodeCount() * 4 * entryBytes bytes: 19652 for a
    // 17-point, 3-channel, 8-bit grid.
    grid.entries.resize(grid.NodeCount() * 4);
    for (size_t i = 0; i < grid.entries.size(); ++i) {
        grid.entries[i] =
            entryBytes == 1 ? lut[i] : static_cast<uint16_t>(lut[2 * i] | (lut[2 * i + 1] << 8));
    }
    return grid;
}

Simplex SimplexOf(const GridTable& grid, const Pixel& input, int inputBits) {
    const GridAddressing a = AddressingFor(grid.gridPoints, inputBits);
    const int n = grid.inputChannels;
    const uint32_t maxValue = (1u << inputBits) - 1;
    int cell[4] = {0, 0, 0, 0};
    int fraction[4] = {0, 0, 0, 0};
    for (int c = 0; c < n; ++c) {
        const uint32_t v = input[static_cast<size_t>(c)];
        // A plain split of 255 on 17 points would give fraction 15 of 16 and stop just short of
        // the last node.
        if (v == maxValue) {
            cell[c] = a.lastCell;
            fraction[c] = a.fullFraction;
        } else {
            cell[c] = static_cast<int>(v >> a.shift);
            fraction[c] = static_cast<int>(v) & a.fractionMask;
        }
    }
    // Axes by descending fraction; an insertion sort is stable, so equal fractions keep
    // channel order.
    int order[4] = {0, 1, 2, 3};
    for (int i = 1; i < n; ++i) {
        for (int j = i; j > 0 && fraction[order[j]] > fraction[order[j - 1]]; --j) {
            std::swap(order[j], order[j - 1]);
        }
    }
    const std::array<int32_t, 15> offsets = VertexOffsetsFor(grid.gridPoints, n);
    int64_t base = 0;
    // The same digit order as in SampleGrid, axis 0 slowest. A cell is at most gridPoints - 2, so
    // its upper neighbour exists on every axis.
    for (int c = 0; c < n; ++c) {
        base = base * grid.gridPoints + cell[c];
    }
    base *= 4;
    Simplex simplex;
    simplex.count = n + 1;
    simplex.shift = a.shift;
    simplex.vertex[0] = base;
    int bits = 0;
    int32_t previous = a.fullFraction;  // F_0 = 2^s
    // Walks from the cell's base corner to the opposite one, an axis at a time. Fractions 12, 4, 9
    // at shift 4 give the order 0, 2, 1 and weights 4, 3, 5, 4, which add up to 16.
    for (int j = 1; j <= n; ++j) {
        bits |= 1 << order[j - 1];
        // Bit a of the mask is set once axis a has been stepped. The base corner needs no offset,
        // so mask 1 uses element 0.
        simplex.vertex[size_t(j)] = base + offsets[static_cast<size_t>(bits - 1)];
        const int32_t f = fraction[order[j - 1]];
        simplex.weight[size_t(j - 1)] = previous - f;
        previous = f;
    }
    simplex.weight[size_t(n)] = previous;
    return simplex;
}

Pixel InterpolateGrid(const GridTable& grid, const Pixel& input, int inputBits) {
    const Simplex s = SimplexOf(grid, input, inputBits);
    const uint32_t outMask = grid.entryBytes == 1 ? 0xFFu : 0xFFFFu;
    Pixel out{0, 0, 0, 0};
    for (int c = 0; c < grid.outputChannels; ++c) {
        // 32 bits are enough: the weights add up to at most 4096 and an entry is at most 65535, so
        // the sum stays below 2^28.
        int32_t sum = 0;
        for (int j = 0; j < s.count; ++j) {
            sum += s.weight[size_t(j)] *
                   static_cast<int32_t>(
                       grid.entries[static_cast<size_t>(s.vertex[size_t(j)]) + size_t(c)]);
        }
        out[static_cast<size_t>(c)] =
            static_cast<uint16_t>(static_cast<uint32_t>(sum >> s.shift) & outMask);
    }
    return out;
}

}  // namespace veldrina::tools
