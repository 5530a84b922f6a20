/*
 * Runs a working pixel through a list of grid tables, each link's output becoming the next link's
 * input, and builds and reads the cache blocks that store such input and output pairs. TraceChain
 * does the walking; EvaluateChain keeps its last output and BuildCaches regroups its results by
 * link. PutPixel and GetPixel are the two directions of one byte format and must change together.
 * GridsOfImage supplies the tables from an image once the link records pass its checks.
 */
#include "chain_reference.h"

namespace veldrina::tools {
namespace {

// A size of 4 means one byte per channel, so each value must already be at most 255; any other
// size takes two bytes per channel, 8 in all. The caller makes sure that the block has room.
void PutPixel(std::vector<uint8_t>& block, size_t at, const Pixel& p, uint32_t bytes) {
    for (size_t c = 0; c < 4; ++c) {
        if (bytes == 4) {
            block[at + c] = static_cast<uint8_t>(p[c]);
        } else {
            WriteU16(block, at + 2 * c, p[c]);
        }
    }
}

// The 16-bit form is read low byte first: the bytes 0x34 0x12 give 0x1234.
Pixel GetPixel(const uint8_t* at, uint32_t bytes) {
    Pixel p{};
    for (size_t c = 0; c < 4; ++c) {
        p[c] = bytes == 4 ? at[c] : static_cast<uint16_t>(at[2 * c] | (at[2 * c + 1] << 8));
    }
    return p;
}

}  // namespace

// For k > 0, inputs[k] equals outputs[k - 1]. An empty list of links gives an empty trace.
ChainTrace TraceChain(const std::vector<GridTable>& links, const Pixel& working) {
    ChainTrace trace;
    Pixel pixel = working;
    for (size_t k = 0; k < links.size(); ++k) {
        trace.inputs.push_back(pixel);
        // Only the first (or lone) link reads 8-bit working pixels.
        pixel = InterpolateGrid(links[k], pixel, k == 0 ? 8 : 16);
        trace.outputs.push_back(pixel);
    }
    return trace;
}

// Needs at least one link, since back() of an empty vector is undefined.
Pixel EvaluateChain(const std::vector<GridTable>& links, const Pixel& working) {
    return TraceChain(links, working).outputs.back();
}

std::vector<Pixel> CacheColors() {
    return {{255, 255, 255, 0}, {0, 0, 0, 0}, {255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}};
}

std::vector<std::vector<uint8_t>> BuildCaches(const std::vector<GridTable>& links) {
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<ChainTrace> traces;
    for (const Pixel& color : CacheColors()) {
        traces.push_back(TraceChain(links, color));
    }
    // The traces run by colour but the blocks by link, so every colour is traced first and link k
    // then picks element k from each trace. Colour i lands at i * EntryBytes(), the key first and
    // the result right after it, which is where ReadCacheEntry looks.
    for (size_t k = 0; k < links.size(); ++k) {
        const CacheLayout layout = CacheLayoutFor(RoleOf(k, links.size()));
        std::vector<uint8_t> block(layout.BlockBytes());
        for (size_t i = 0; i < traces.size(); ++i) {
            const size_t at = i * layout.EntryBytes();
            PutPixel(block, at, traces[i].inputs[k], layout.keyBytes);
            PutPixel(block, at + layout.keyBytes, traces[i].outputs[k], layout.resultBytes);
        }
        blocks.push_back(std::move(block));
    }
    return blocks;
}

CacheEntry ReadCacheEntry(const uint8_t* block, LinkRole role, int entry) {
    const CacheLayout layout = CacheLayoutFor(role);
    const uint8_t* at = block + static_cast<size_t>(entry) * layout.EntryBytes();
    return {GetPixel(at, layout.keyBytes), GetPixel(at + layout.keyBytes, layout.resultBytes)};
}

// Returns at the first link that fails, when *grids may still hold the tables of the links before
// it; use it only after true.
bool GridsOfImage(const std::vector<uint8_t>& image, const ImageView& view,
                  std::vector<GridTable>* grids, std::string* error) {
    grids->clear();
    if (view.links.size() != view.linkCount) {
        *error = "the link table does not fit in the image";
        return false;
    }
    for (size_t k = 0; k < view.links.size(); ++k) {
        const LinkView& link = view.links[k];
        const std::string name = "link " + std::to_string(k);
        if (link.gridPoints != 17 && link.gridPoints != 33) {
            *error = name + " has " + std::to_string(link.gridPoints) + " grid points";
            return false;
        }
        if ((link.inputChannels != 3 && link.inputChannels != 4) ||
            (link.outputChannels != 3 && link.outputChannels != 4)) {
            *error = name + " has channel counts other than 3 and 4";
            return false;
        }
        // Precision 1 means one byte per entry; any other value is read as two.
        const int entryBytes = link.entryPrecision == 1 ? 1 : 2;
        // The output channel count plays no part in the table size, so a 3-channel and a 4-channel
        // output occupy the same bytes.
        const uint64_t bytes = GridTableBytes(link.gridPoints, link.inputChannels, entryBytes);
        if (link.lutSize != bytes) {
            *error = name + ": lutSize " + std::to_string(link.lutSize) + " for a grid of " +
                     std::to_string(bytes) + " bytes";
            return false;
        }
        // The table must be known to end inside the image before GridFromBytes gets a bare
        // pointer, which carries no length.
        if (link.lutOffset + bytes > image.size()) {
            *error = name + ": the grid table lies beyond the image";
            return false;
        }
        grids->push_back(GridFromBytes(image.data() + link.lutOffset, link.gridPoints,
                                       link.inputChannels, link.outputChannels, entryBytes));
    }
    return true;
}

}  // namespace veldrina::tools
