// The evaluation of a 3-input link on 8-bit channel values by tables: the split of each channel
// and the choice of simplex and weights are lookups, so that a pixel costs three split lookups,
// one weight lookup, four node reads and the lane sum (lane_sum.h).
//
// Per call, one table per axis (3 x 256 words, 3 KB on the stage's stack) holds for each channel
// value v, with cell = v >> shift and fraction f = (v & fractionMask) + ((v + 1) >> 8) (255 lands
// on the last grid point at the full fraction, as the split rule says):
//   bits  0..15: f x (F + 1)^(2 - a), the axis's share of the fraction case of FractionWeights;
//   bits 16..31: cell x g^(2 - a), the axis's share of the base node's index.
// The three shares add up without carrying from one field into the other: the case index is
// below 4913 < 2^16, and the base node of a 33-point grid's last cell is 34813 < 2^16. The sum
// gives the case, whose weights and comparison bits are read from the fixed table, and the base
// node; the bits pick vertices 1 and 2 from a table of the link's vertexOffsets, built with the
// per-axis tables as addresses of the vertices of the cell at node 0, so that a vertex of any
// cell is that address plus the base node's bytes. Vertex 3 is the far corner, element 6,
// whatever the ordering.
#pragma once

#include <cstddef>
#include <cstdint>

#include "link/fraction_weights.h"
#include "link/lane_sum.h"
#include "link/link_plan.h"
#include "link/simplex_select.h"
#include "link/simplex_table.h"

namespace veldrina {

template <int GridPoints, int Outputs, int EntryBytes>
class TableEvaluator {
  public:
    using Sum = LaneSum<Outputs, EntryBytes, 1>;
    using Pixel = typename Sum::Pixel;
    using Weights = FractionWeights<GridPoints>;
    static constexpr uint32_t kShift = GridPoints == 17 ? 4 : 3;
    static constexpr uint32_t kFractionMask = (uint32_t{1} << kShift) - 1;
    static constexpr uint32_t kNodeFieldShift = 16;
    static constexpr uint32_t kCaseMask = (uint32_t{1} << kNodeFieldShift) - 1;
    static constexpr uint32_t kNodeBytes = EntryBytes << kNodeShift;
    static constexpr int kFarCorner = 6;  // vertexOffsets element of axes 0, 1 and 2

    // Nodes from a node to the next node along axis a.
    static constexpr uint32_t Stride(int a) {
        uint32_t stride = 1;
        for (int b = a + 1; b < 3; ++b) {
            stride *= GridPoints;
        }
        return stride;
    }
    static constexpr uint32_t CaseStride(int a) {
        uint32_t stride = 1;
        for (int b = a + 1; b < 3; ++b) {
            stride *= Weights::kRadix;
        }
        return stride;
    }
    static_assert(uint64_t{GridPoints - 2} * (Stride(0) + Stride(1) + Stride(2)) <= 0xFFFFFFFFu >>
                  kNodeFieldShift);
    static_assert(Weights::kCases - 1 <= kCaseMask);

    explicit TableEvaluator(const LinkPlan& plan)
        : base_(plan.lut), far_(Node(plan, plan.vertexOffsets[kFarCorner])) {
        // Cell by cell, the fraction counting up from 0; then 255, one fraction further than
        // 254 in the same cell.
        for (int a = 0; a < 3; ++a) {
            const uint32_t step = CaseStride(a);
            const uint32_t cellStep = Stride(a) << kNodeFieldShift;
            uint32_t* entry = split_[a];
            for (uint32_t cellStart = 0; entry != split_[a] + 256; cellStart += cellStep) {
                uint32_t value = cellStart;
                for (uint32_t f = 0; f <= kFractionMask; ++f, value += step) {
                    *entry++ = value;
                }
            }
            split_[a][255] += step;
        }
        using Table = SimplexTable<3>;
        for (size_t bits = 0; bits < Table::kRows; ++bits) {
            vertex1_[bits] = Node(plan, plan.vertexOffsets[Table::kElements.element[bits][0]]);
            vertex2_[bits] = Node(plan, plan.vertexOffsets[Table::kElements.element[bits][1]]);
        }
    }

    Pixel Evaluate(const uint8_t* pixel) const {
        const uint32_t s = split_[0][pixel[0]] + split_[1][pixel[1]] + split_[2][pixel[2]];
        const size_t c = s & kCaseMask;
        // The base node's bytes; every vertex lies inside the table (PlanLink).
        const size_t at = size_t{s >> kNodeFieldShift} * kNodeBytes;
        const uint8_t* w = kFractionWeights<GridPoints>.weight[c];
        const size_t bits = kFractionWeights<GridPoints>.bits[c];
        Sum sum;
        sum.AddNode(base_ + at, w[0]);
        sum.AddNode(vertex1_[bits] + at, w[1]);
        sum.AddNode(vertex2_[bits] + at, w[2]);
        sum.AddNode(far_ + at, w[3]);
        return sum.Result(kShift);
    }

  private:
    // The node at `offset` entries from node 0: vertex k of the cell at node 0.
    static const uint8_t* Node(const LinkPlan& plan, int32_t offset) {
        return plan.lut + EntryBytes * static_cast<size_t>(static_cast<uint32_t>(offset));
    }

    const uint8_t* base_;
    const uint8_t* far_;
    uint32_t split_[3][256];
    // Vertices 1 and 2 of each ordering, apart so that the comparison bits index each directly.
    const uint8_t* vertex1_[SimplexTable<3>::kRows];
    const uint8_t* vertex2_[SimplexTable<3>::kRows];
};

}  // namespace veldrina
