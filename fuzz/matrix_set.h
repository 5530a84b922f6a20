// Threshold matrix sets drawn from a fuzz input: four planes, each matrix in a heap block of
// exactly the rows its height and stride describe, with origins mostly inside the matrix.
#pragma once

#include <cstdint>
#include <memory>

#include "fuzz_input.h"
#include "veldrina/veldrina.h"

namespace vfuzz {

struct DrawnMatrixSet {
    ThresholdMatrixSet set{};
    std::unique_ptr<Block> matrices[4];
};

inline void DrawMatrixSet(Input& in, DrawnMatrixSet& out) {
    static constexpr uint32_t kPolarities[] = {0, 1, 1, 2};
    out.set.polarity = in.OneIn(16) ? in.U32() : kPolarities[in.Below(4)];
    for (int p = 0; p < 4; ++p) {
        ThresholdPlane& plane = out.set.planes[p];
        plane.width = 1 + in.Below(16);
        plane.height = 1 + in.Below(16);
        plane.xStart = in.Below(plane.width);
        plane.yStart = in.Below(plane.height);
        if (in.OneIn(64)) {
            plane.xStart = plane.width + in.Below(2);  // the call must refuse the set
        }
        if (in.OneIn(64)) {
            plane.yStart = plane.height + in.Below(2);
        }
        const int64_t step = int64_t{plane.width} + in.Below(4);
        // Now and then rows stored upwards: base is the last row in memory, the stride negative.
        const bool upward = in.OneIn(32);
        plane.stride = static_cast<int32_t>(upward ? -step : step);
        plane.reserved = in.U32();
        const size_t bytes = size_t((int64_t{plane.height} - 1) * step + plane.width);
        out.matrices[p] = std::make_unique<Block>(bytes);
        in.Expand(out.matrices[p]->data(), bytes);
        plane.base = out.matrices[p]->data() + (upward ? (int64_t{plane.height} - 1) * step : 0);
        out.matrices[p]->Freeze();  // only read
    }
}

}  // namespace vfuzz
