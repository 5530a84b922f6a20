// The library's link chain evaluated on the host, bit for bit: what its engines compute for a
// working pixel, and the result caches that hold those very outputs.
#pragma once

#include <string>
#include <vector>

#include "image_format.h"
#include "link_grid.h"

namespace veldrina::tools {

// A working pixel (4 bytes, as 8-bit values) through the chain: a lone link takes it as 8-bit
// input; a chain's first link turns it into a 16-bit intermediate pixel, the middle and last
// links take 16-bit input, and the last gives the working pixel.
Pixel EvaluateChain(const std::vector<GridTable>& links, const Pixel& working);

// What each link of the chain receives and returns for one working pixel: inputs[k] and
// outputs[k] for link k.
struct ChainTrace {
    std::vector<Pixel> inputs;
    std::vector<Pixel> outputs;
};
ChainTrace TraceChain(const std::vector<GridTable>& links, const Pixel& working);

// The working pixels whose outputs the caches start with: white and black in the fixed entries
// 0 and 1, then the red, green and blue primaries in the rotating entries.
std::vector<Pixel> CacheColors();

// The result cache block of every link: each of its five entries holds, for the pixel that
// link receives when CacheColors()[i] enters the chain, the link's own output.
std::vector<std::vector<uint8_t>> BuildCaches(const std::vector<GridTable>& links);

// Key and result of cache entry i as pixels (4 bytes as 8-bit channels, 8 bytes as 16-bit).
struct CacheEntry {
    Pixel key;
    Pixel result;
};
CacheEntry ReadCacheEntry(const uint8_t* block, LinkRole role, int entry);

// The grid tables of an image's links, when its records describe grids that lie inside it.
// Returns false with a reason otherwise.
bool GridsOfImage(const std::vector<uint8_t>& image, const ImageView& view,
                  std::vector<GridTable>* grids, std::string* error);

}  // namespace veldrina::tools
