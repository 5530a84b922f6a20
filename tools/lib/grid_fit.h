// Grid entries fitted to the library's own arithmetic: what it computes between the nodes, not
// only at them, comes closest to the conversion the grid stands for.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "link_grid.h"

namespace veldrina::tools {

// A colour the library will convert through the grid (as its input pixel, of inputBits) and
// what it should give there, per output channel in entry units (0..255 or 0..65535, not rounded).
struct FitSample {
    Pixel input;
    std::array<float, 4> target;
};

// Fills out[0 .. count) with samples first .. first + count - 1 of a fit. The fit asks for its
// samples in consecutive ranges, in order, one range at a time, so that they are never all held
// as FitSamples at once; the same index must always give the same sample.
using FitSampleMaker = std::function<void(size_t first, size_t count, FitSample* out)>;

// Rewrites the grid's entries (its output channels) so that the library's evaluation of the
// samples, SimplexOf's weighted sum shifted right without rounding, is closest to the targets in
// the least-squares sense: the sum is fitted to target + 1/2, the half unit that the truncating
// shift takes off on average, and the solution rounded to entries, then improved one entry at a
// time with the truncation itself in the model. The entries the grid holds are the starting
// point and, weakly, a prior for nodes that few samples reach; its first and last nodes (input
// all 0 and all maximum) keep theirs.
//
// No sample comes out further from its rounded target, in any channel, than the largest such
// difference the grid gives as it is handed in: entries that would take a sample beyond it are
// moved back toward the ones handed in, and the one-entry steps stay within it.
//
// Memory: 28 bytes a sample (its targets and its simplex) and 4 for every node it reaches with
// a weight, beside a few vectors per node; the result does not depend on the number of threads.
void FitGrid(GridTable& grid, int inputBits, size_t sampleCount, const FitSampleMaker& make);

// Inputs of inputBits on a lattice through every node of the grid's axes with `perCell` evenly
// spaced values in each cell, for 3-input grids: the first axis slowest, the last fastest.
class FitLattice {
  public:
    FitLattice(int gridPoints, int inputBits, int perCell);
    size_t size() const { return axis_.size() * axis_.size() * axis_.size(); }
    Pixel operator[](size_t index) const;

  private:
    std::vector<uint16_t> axis_;  // the values along each axis
};

}  // namespace veldrina::tools
