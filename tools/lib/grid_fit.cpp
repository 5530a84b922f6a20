#include "grid_fit.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "parallel_for.h"

namespace veldrina::tools {
namespace {

// The library truncates the weighted sum; fitting to the target plus half a unit puts the
// truncated result on the rounded target on average.
constexpr double kTruncationBias = 0.5;
// Pull of every entry toward its starting value, against the samples' own weight (each sample
// contributes weights that add up to 1): enough to fix a node few samples reach, too little to
// matter elsewhere.
constexpr double kPrior = 1e-3;
constexpr int kIterations = 40;
// Passes of the search for better whole entries, with the truncation itself in the model.
constexpr int kEntryPasses = 2;
constexpr float kFarCost = 4.0f;
// The last cell of 8-bit axes is sampled at every value.
constexpr int kLastCellValuesBits = 4;

// One sample's simplex in compact form: node indices (entry index / 4) and weights.
struct Row {
    std::array<int32_t, 4> node;
    std::array<int32_t, 4> weight;
};

// The normal matrix A^T A + prior I of the samples (A holding each sample's weights over
// 2^shift), one row per node over the 3 x 3 x 3 nodes around it: a simplex never reaches
// further than the neighbouring nodes.
class NormalMatrix {
  public:
    static constexpr int kStencil = 27;

    NormalMatrix(int gridPoints, size_t nodes)
        : g_(gridPoints),
          reach_(gridPoints * gridPoints + gridPoints + 1),
          offset_(size_t(2 * reach_ + 1), 0),
          m_(nodes * kStencil, 0.0) {
        for (int s = 0; s < kStencil; ++s) {
            const int d = (s / 9 - 1) * g_ * g_ + (s / 3 % 3 - 1) * g_ + (s % 3 - 1);
            offset_[size_t(d + reach_)] = s;
            delta_[size_t(s)] = d;
        }
        for (size_t n = 0; n < nodes; ++n)
            m_[n * kStencil + kStencil / 2] = kPrior;
    }
    void Add(const NormalMatrix& other) {
        for (size_t i = 0; i < m_.size(); ++i)
            m_[i] += other.m_[i] - (i % kStencil == kStencil / 2 ? kPrior : 0.0);
    }
    void Add(const Row& row, double scale) {
        for (size_t j = 0; j < row.node.size(); ++j)
            for (size_t k = 0; k < row.node.size(); ++k)
                m_[size_t(row.node[j]) * kStencil + size_t(Offset(row.node[j], row.node[k]))] +=
                    row.weight[j] * scale * row.weight[k] * scale;
    }
    void Apply(const std::vector<double>& e, std::vector<double>& out) const {
        // A coefficient is non-zero only toward a node that exists.
        for (size_t n = 0; n < out.size(); ++n) {
            double sum = 0;
            const double* row = &m_[n * kStencil];
            for (int s = 0; s < kStencil; ++s) {
                if (row[s] != 0.0)
                    sum += row[s] * e[size_t(int64_t(n) + delta_[size_t(s)])];
            }
            out[n] = sum;
        }
    }

  private:
    // Stencil position of node b seen from node a (one step at most along each axis, so the
    // difference of their indices names it).
    int Offset(int32_t a, int32_t b) const { return offset_[size_t(b - a + reach_)]; }
    int g_;
    int reach_;
    std::vector<int> offset_;
    std::array<int64_t, kStencil> delta_{};
    std::vector<double> m_;
};

// Conjugate gradients on (A^T A + prior I) e = A^T y + prior e0.
std::vector<double> Solve(const NormalMatrix& matrix, std::vector<double> rhs,
                          const std::vector<double>& start) {
    const size_t nodes = start.size();
    std::vector<double> e = start, r(nodes), p(nodes), q(nodes);
    matrix.Apply(e, q);
    double rr = 0;
    for (size_t n = 0; n < nodes; ++n) {
        r[n] = rhs[n] - q[n];
        p[n] = r[n];
        rr += r[n] * r[n];
    }
    for (int it = 0; it < kIterations && rr > 1e-18; ++it) {
        matrix.Apply(p, q);
        double pq = 0;
        for (size_t n = 0; n < nodes; ++n)
            pq += p[n] * q[n];
        const double alpha = rr / pq;
        double next = 0;
        for (size_t n = 0; n < nodes; ++n) {
            e[n] += alpha * p[n];
            r[n] -= alpha * q[n];
            next += r[n] * r[n];
        }
        for (size_t n = 0; n < nodes; ++n)
            p[n] = r[n] + next / rr * p[n];
        rr = next;
    }
    return e;
}

// The samples each node reaches, with its weight in them: for node n, entries first[n] to
// first[n + 1] - 1 of reach.
struct Reach {
    std::vector<uint32_t> first;
    std::vector<std::pair<uint32_t, int32_t>> reach;
    Reach(const std::vector<Row>& rows, size_t nodes) : first(nodes + 1, 0) {
        for (const Row& row : rows)
            for (int32_t n : row.node)
                ++first[size_t(n) + 1];
        for (size_t n = 0; n < nodes; ++n)
            first[n + 1] += first[n];
        std::vector<uint32_t> at(first.begin(), first.end() - 1);
        reach.resize(first.back());
        for (size_t i = 0; i < rows.size(); ++i)
            for (size_t j = 0; j < 4; ++j)
                reach[at[size_t(rows[i].node[j])]++] = {uint32_t(i), rows[i].weight[j]};
    }
};

// Whole entries, one node at a time: a step of one up or down is kept when it brings the
// truncated outputs of the samples the node reaches closer to their targets. An output more
// than one value from the rounded target costs kFarCost more per value beyond, so the steps
// also keep the largest difference down.
void RefineEntries(std::vector<int32_t>& e, int32_t most, int shift, const std::vector<Row>& rows,
                   const Reach& r, const std::vector<float>& target) {
    const size_t nodes = e.size();
    std::vector<int32_t> sum(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        int32_t s = 0;
        for (size_t j = 0; j < 4; ++j)
            s += rows[i].weight[j] * e[size_t(rows[i].node[j])];
        sum[i] = s;
    }
    std::vector<int32_t> rounded(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        rounded[i] = static_cast<int32_t>(target[i] + 0.5f);
    const auto error = [&](uint32_t i, int32_t s) {
        const int32_t out = s >> shift;
        const float d = float(out) - target[i];
        const int32_t far = std::abs(out - rounded[i]) - 1;
        return d * d + (far > 0 ? kFarCost * float(far) : 0.0f);
    };
    for (int pass = 0; pass < kEntryPasses; ++pass) {
        for (size_t n = 1; n + 1 < nodes; ++n) {  // the corners stay as they are
            for (const int32_t step : {1, -1}) {
                if (e[n] + step < 0 || e[n] + step > most)
                    continue;
                float change = 0;
                for (uint32_t k = r.first[n]; k < r.first[n + 1]; ++k) {
                    const auto [i, w] = r.reach[k];
                    change += error(i, sum[i] + step * w) - error(i, sum[i]);
                }
                if (change < 0) {
                    e[n] += step;
                    for (uint32_t k = r.first[n]; k < r.first[n + 1]; ++k)
                        sum[r.reach[k].first] += step * r.reach[k].second;
                    break;
                }
            }
        }
    }
}

}  // namespace

void FitGrid(GridTable& grid, int inputBits, const std::vector<FitSample>& samples) {
    if (samples.empty())
        return;
    if (grid.inputChannels != 3)
        throw std::invalid_argument("grids are fitted for 3 input channels only");
    std::vector<Row> rows(samples.size());
    const int shift = AddressingFor(grid.gridPoints, inputBits).shift;
    const double scale = 1.0 / double(1 << shift);
    const size_t nodes = grid.NodeCount();
    std::vector<NormalMatrix> parts;
    std::mutex partsLock;
    ParallelFor(samples.size(), [&](size_t begin, size_t end) {
        NormalMatrix part(grid.gridPoints, nodes);
        for (size_t i = begin; i < end; ++i) {
            const Simplex s = SimplexOf(grid, samples[i].input, inputBits);
            for (size_t j = 0; j < 4; ++j) {
                rows[i].node[j] = static_cast<int32_t>(s.vertex[j] / 4);
                rows[i].weight[j] = s.weight[j];
            }
            part.Add(rows[i], scale);
        }
        const std::lock_guard<std::mutex> hold(partsLock);
        parts.push_back(std::move(part));
    });
    NormalMatrix matrix = std::move(parts.front());
    for (size_t k = 1; k < parts.size(); ++k)
        matrix.Add(parts[k]);
    parts.clear();
    const Reach reach(rows, nodes);
    const int32_t most = grid.entryBytes == 1 ? 255 : 65535;
    std::vector<std::thread> workers;
    for (int c = 0; c < grid.outputChannels; ++c) {
        workers.emplace_back([&, c] {
            std::vector<double> rhs(nodes, 0.0), start(nodes);
            std::vector<float> target(samples.size());
            for (size_t n = 0; n < nodes; ++n) {
                start[n] = grid.Entry(n, c);
                rhs[n] = kPrior * start[n];
            }
            for (size_t i = 0; i < samples.size(); ++i) {
                target[i] = samples[i].target[size_t(c)];
                const double y = target[i] + kTruncationBias;
                for (size_t j = 0; j < 4; ++j)
                    rhs[size_t(rows[i].node[j])] += rows[i].weight[j] * scale * y;
            }
            const std::vector<double> solved = Solve(matrix, rhs, start);
            std::vector<int32_t> e(nodes);
            for (size_t n = 0; n < nodes; ++n)
                e[n] = std::clamp(static_cast<int32_t>(std::lround(solved[n])), 0, most);
            // Paper white and full ink, the first and last nodes, keep what the conversion
            // gives there: no fit may put a dot on white paper or lighten the darkest colour.
            e.front() = static_cast<int32_t>(start.front());
            e.back() = static_cast<int32_t>(start.back());
            RefineEntries(e, most, shift, rows, reach, target);
            for (size_t n = 0; n < nodes; ++n)
                grid.entries[n * 4 + size_t(c)] = static_cast<uint16_t>(e[n]);
        });
    }
    for (std::thread& w : workers)
        w.join();
}

std::vector<Pixel> FitLattice(int gridPoints, int inputBits, int perCell) {
    // Values along one axis: each cell's lower node and perCell - 1 values inside it, then the
    // last node (the maximum value). The last cell is one value narrower than the others but its
    // fractions run as far, so its values stand apart from the node they approach: all of them
    // are taken, up to (1 << kLastCellValuesBits) of them.
    std::vector<uint32_t> axis;
    for (int i = 0; i + 1 < gridPoints; ++i) {
        const uint32_t from = NodeValue(gridPoints, i, inputBits);
        const uint32_t to = NodeValue(gridPoints, i + 1, inputBits);
        const bool last = i + 2 == gridPoints && to - from <= (1u << kLastCellValuesBits);
        const uint32_t count = last ? to - from : uint32_t(perCell);
        for (uint32_t k = 0; k < count; ++k) {
            const uint32_t v = from + uint32_t(uint64_t(to - from) * k / count);
            if (axis.empty() || v != axis.back())
                axis.push_back(v);
        }
    }
    axis.push_back((1u << inputBits) - 1);
    std::vector<Pixel> lattice;
    lattice.reserve(axis.size() * axis.size() * axis.size());
    for (uint32_t r : axis)
        for (uint32_t g : axis)
            for (uint32_t b : axis)
                lattice.push_back({uint16_t(r), uint16_t(g), uint16_t(b), 0});
    return lattice;
}

}  // namespace veldrina::tools
