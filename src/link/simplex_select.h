// Choosing the simplex of a grid cell that contains a pixel's position.
//
// The n axes are ordered by their fractions, largest first; equal fractions keep channel order
// (a stable sort by descending fraction). Vertex 0 is the cell's base node, vertex j the base plus
// vertexOffsets[m - 1] where m has the bits of the first j ordered axes set (bit a for axis a), so
// vertex n is always the cell's far corner. Ties never change an interpolated result: two tied
// steps lead to the same vertices before and after them whichever axis goes first.
#pragma once

#include <cstdint>

namespace veldrina {

// Entries per grid node, as a base-2 logarithm: every node holds 4 entries.
inline constexpr int32_t kNodeShift = 2;

// The selector family. Reads the first n cell indices and fractions (n = 3 or 4), writes the
// n + 1 entry indices of the simplex's vertices to `vertices` and rewrites `fractions[0..n-1]` in
// path order (descending); the indices are left as they are. The base entry is the cell's node
// index shifted left by nodeShift. The caller guarantees that the vertices lie inside the grid.
using SimplexSelector = void (*)(const int32_t* indices, int32_t* fractions, int32_t* vertices,
                                 int32_t nodeShift, int32_t gridPoints,
                                 const int32_t* vertexOffsets);

void SelectSimplex3D(const int32_t* indices, int32_t* fractions, int32_t* vertices,
                     int32_t nodeShift, int32_t gridPoints, const int32_t* vertexOffsets);
void SelectSimplex4D(const int32_t* indices, int32_t* fractions, int32_t* vertices,
                     int32_t nodeShift, int32_t gridPoints, const int32_t* vertexOffsets);

// The one selection rule, for Inputs = 3 or 4 axes; the stages inline it and the two selectors
// above are its instantiations.
template <int Inputs>
inline void SelectSimplex(const int32_t* indices, int32_t* fractions, int32_t* vertices,
                          int32_t nodeShift, int32_t gridPoints, const int32_t* vertexOffsets) {
    static_assert(Inputs == 3 || Inputs == 4);
    constexpr uint32_t kAxes = Inputs;
    // Node index of the base corner, axis 0 slowest. Unsigned so that no input can overflow a
    // signed value; the stages accept only links whose vertices lie inside the grid table.
    uint32_t node = static_cast<uint32_t>(indices[0]);
    for (int a = 1; a < Inputs; ++a) {
        node = node * static_cast<uint32_t>(gridPoints) + static_cast<uint32_t>(indices[a]);
    }
    const uint32_t base = node << nodeShift;

    // Position of each axis in the path: the axes with a larger fraction, or an equal one and a
    // lower channel, go before it.
    uint32_t order[kAxes];
    for (uint32_t a = 0; a < kAxes; ++a) {
        uint32_t position = 0;
        for (uint32_t b = 0; b < kAxes; ++b) {
            position +=
                (fractions[b] > fractions[a] || (fractions[b] == fractions[a] && b < a)) ? 1u : 0u;
        }
        order[position] = a;
    }

    int32_t sorted[kAxes];
    uint32_t axes = 0;
    vertices[0] = static_cast<int32_t>(base);
    for (uint32_t j = 0; j < kAxes; ++j) {
        axes |= 1u << order[j];
        vertices[j + 1] =
            static_cast<int32_t>(base + static_cast<uint32_t>(vertexOffsets[axes - 1]));
        sorted[j] = fractions[order[j]];
    }
    for (uint32_t j = 0; j < kAxes; ++j) {
        fractions[j] = sorted[j];
    }
}

}  // namespace veldrina
