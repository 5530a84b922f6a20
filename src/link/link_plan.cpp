#include "link/link_plan.h"

namespace veldrina {
namespace {

constexpr int64_t kEntriesPerNode = int64_t{1} << kNodeShift;

// The table holds every node the link declares, and every vertex a kernel can address lies in it.
// Cell bases grow with the cell indices, so checking the offsets from the first cell (base 0:
// no offset may be negative) and from the last cell (base at nodes (g-2, ..., g-2): no offset may
// pass the last node) covers every cell; a kernel then reads at most entry (last node + 3).
bool GridFitsTable(const CustomLink* link) {
    const int64_t g = link->gridPoints;
    int64_t nodes = 1;
    int64_t lastCellNode = 0;
    for (int32_t a = 0; a < link->inputChannels; ++a) {
        nodes *= g;
        lastCellNode = lastCellNode * g + (g - 2);
    }
    const int64_t entries = nodes * kEntriesPerNode;
    if (link->lut == nullptr || int64_t{link->lutSize} < entries * EntryBytes(link)) {
        return false;
    }
    const int64_t lastCellBase = lastCellNode * kEntriesPerNode;
    const int64_t lastNodeEntry = entries - kEntriesPerNode;
    const int32_t usedOffsets = (1 << link->inputChannels) - 1;
    for (int32_t k = 0; k < usedOffsets; ++k) {
        const int64_t offset = link->vertexOffsets[k];
        if (offset < 0 || lastCellBase + offset > lastNodeEntry) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool PlanLink(const CustomLink* link, int32_t channelBytes, uint32_t acceptedCodes,
              uint32_t cacheBlockBytes, LinkPlan* plan) {
    KernelParams params{};
    const int32_t code = GetKernelParams(link, &params.shift, &params.fractionMask,
                                         &params.lastCell, &params.fullFraction, channelBytes);
    if (code == kCodeUnsupported || (acceptedCodes & CodeBit(code)) == 0) {
        return false;
    }
    if (!GridFitsTable(link)) {
        return false;
    }
    if (cacheBlockBytes != 0 &&
        (link->cacheBlock == nullptr || link->cacheBlockSize < cacheBlockBytes)) {
        return false;
    }
    *plan = LinkPlan{params,
                     code,
                     link->gridPoints,
                     KernelForCode(code),
                     link->lut,
                     link->vertexOffsets,
                     cacheBlockBytes != 0 ? link->cacheBlock : nullptr};
    return true;
}

}  // namespace veldrina
