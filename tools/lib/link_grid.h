// A link's grid table held as numbers, where its nodes lie in input values, and a host-side
// reimplementation of the library's integer tetrahedral interpolation, bit for bit, so that the
// tools can fill result caches with the very outputs the library computes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace veldrina::tools {

// Grid addressing for input values of `bits` (8 or 16) on `gridPoints` (17 or 33) points: a
// value v lies in cell v >> shift at fraction v & fractionMask, except the maximum value, which
// lies in lastCell at fullFraction, that is on the last node. The last cell is therefore one
// value narrower than the others.
struct GridAddressing {
    int shift;
    int fractionMask;
    int lastCell;
    int fullFraction;
};
GridAddressing AddressingFor(int gridPoints, int bits);

// The input value that lands exactly on node `index` of an axis: index << shift, and the
// maximum value for the last node (255 or 65535).
uint32_t NodeValue(int gridPoints, int index, int bits);

struct GridTable {
    int gridPoints = 17;
    int inputChannels = 3;
    int outputChannels = 4;
    int entryBytes = 1;             // 1: 8-bit entries, 2: 16-bit entries
    std::vector<uint16_t> entries;  // gridPoints^inputChannels nodes of 4 entries, axis 0 slowest

    size_t NodeCount() const;
    uint16_t Entry(size_t node, int channel) const { return entries[node * 4 + size_t(channel)]; }
};

using Pixel = std::array<uint16_t, 4>;

// Fills a grid: sample(nodeValues) receives the input value of every axis at the node (as
// NodeValue gives it for `inputBits`) and returns the node's 4 entries.
GridTable SampleGrid(int gridPoints, int inputChannels, int outputChannels, int entryBytes,
                     int inputBits, const std::function<Pixel(const Pixel& nodeValues)>& sample);

// The grid table bytes as they lie in the image (16-bit entries little-endian), and back.
std::vector<uint8_t> GridBytes(const GridTable& grid);
GridTable GridFromBytes(const uint8_t* lut, int gridPoints, int inputChannels, int outputChannels,
                        int entryBytes);

// Where the library's evaluation of one pixel takes its entries from, and with what weights:
// the n + 1 vertices of the simplex (entry indices of their nodes) and weights that are never
// negative and add up to 2^shift. The library's sum e0 * 2^s + sum (e_j - e_(j-1)) * F_j equals
// sum weight_j * e_j exactly, with weight_0 = 2^s - F_1, weight_j = F_j - F_(j+1), weight_n = F_n.
struct Simplex {
    int count = 0;  // vertices: inputChannels + 1
    int shift = 0;
    std::array<int64_t, 5> vertex{};
    std::array<int32_t, 5> weight{};
};
Simplex SimplexOf(const GridTable& grid, const Pixel& input, int inputBits);

// The library's evaluation of one pixel: split each input channel (values of inputBits), take
// the simplex by descending fraction with ties to the lower channel, sum
// e0 * 2^s + sum (e_j - e_(j-1)) * F_j in 32 bits, shift right by s and keep the low 8 or 16 bits
// as the entry width says. A 3-output grid gives 0 in channel 3.
Pixel InterpolateGrid(const GridTable& grid, const Pixel& input, int inputBits);

}  // namespace veldrina::tools
