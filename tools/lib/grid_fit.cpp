#include "grid_fit.h"

#include <algorithm>
#include <cmath>
#include <exception>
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
// Samples asked of the maker at a time.
constexpr size_t kSamplesPerRange = size_t{1} << 16;
// Sample indices are 32-bit, and so are the counts of the (at most 4) nodes each one reaches.
constexpr size_t kMostSamples = size_t{1} << 30;

// One sample's simplex: node indices (entry index / 4) and weights.
struct Row {
    std::array<uint32_t, 4> node;
    std::array<int32_t, 4> weight;
};

// A Row in 12 bytes: the first vertex's node; the axis along which each next vertex lies one
// node further (2 bits each); the first three weights, the fourth being what they leave of
// 2^shift.
struct PackedRow {
    uint32_t base;
    std::array<uint16_t, 3> weight;
    uint8_t axes;
};
static_assert(sizeof(PackedRow) == 12);

class RowCodec {
  public:
    RowCodec(int gridPoints, int shift)
        : step_{uint32_t(gridPoints) * uint32_t(gridPoints), uint32_t(gridPoints), 1},
          full_(int32_t{1} << shift) {}

    PackedRow Pack(const Simplex& s) const {
        PackedRow row{uint32_t(s.vertex[0] / 4), {}, 0};
        for (size_t j = 1; j < 4; ++j) {
            const int64_t step = (s.vertex[j] - s.vertex[j - 1]) / 4;
            const auto axis = std::find(step_.begin(), step_.end(), uint64_t(step)) - step_.begin();
            if (axis == 3)
                throw std::logic_error("a simplex vertex is not one node from the one before");
            row.axes = uint8_t(row.axes | axis << (2 * (j - 1)));
            row.weight[j - 1] = uint16_t(s.weight[j - 1]);
        }
        return row;
    }

    Row Unpack(const PackedRow& packed) const {
        Row row;
        row.node[0] = packed.base;
        int32_t rest = full_;
        for (size_t j = 0; j < 3; ++j) {
            row.node[j + 1] = row.node[j] + step_[size_t(packed.axes >> (2 * j)) & 3];
            row.weight[j] = packed.weight[j];
            rest -= packed.weight[j];
        }
        row.weight[3] = rest;
        return row;
    }

  private:
    std::array<uint32_t, 3> step_;  // node index steps along the axes, the first axis slowest
    int32_t full_;
};

// The samples as the fit holds them: their simplexes, until the reach lists and the normal
// matrix are made from them, and their targets.
struct Samples {
    std::vector<PackedRow> rows;
    std::vector<std::array<float, 4>> targets;
};

Samples MakeSamples(const GridTable& grid, int inputBits, size_t count, const FitSampleMaker& make,
                    const RowCodec& codec) {
    Samples samples;
    samples.rows.resize(count);
    samples.targets.resize(count);
    std::vector<FitSample> range(std::min(count, kSamplesPerRange));
    for (size_t first = 0; first < count; first += range.size()) {
        const size_t n = std::min(range.size(), count - first);
        make(first, n, range.data());
        ParallelFor(n, [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i) {
                samples.rows[first + i] = codec.Pack(SimplexOf(grid, range[i].input, inputBits));
                samples.targets[first + i] = range[i].target;
            }
        });
    }
    return samples;
}

// The samples each node reaches with a weight, and that weight: for node n, entries first[n] to
// first[n + 1] - 1 of sample and weight, in the samples' order.
struct Reach {
    std::vector<uint32_t> first;
    std::vector<uint32_t> sample;
    std::vector<uint16_t> weight;

    Reach(const std::vector<PackedRow>& rows, const RowCodec& codec, size_t nodes)
        : first(nodes + 1, 0) {
        for (const PackedRow& packed : rows) {
            const Row row = codec.Unpack(packed);
            for (size_t j = 0; j < 4; ++j)
                first[row.node[j] + 1] += row.weight[j] != 0 ? 1 : 0;
        }
        for (size_t n = 0; n < nodes; ++n)
            first[n + 1] += first[n];
        std::vector<uint32_t> at(first.begin(), first.end() - 1);
        sample.resize(first.back());
        weight.resize(first.back());
        for (size_t i = 0; i < rows.size(); ++i) {
            const Row row = codec.Unpack(rows[i]);
            for (size_t j = 0; j < 4; ++j) {
                if (row.weight[j] != 0) {
                    const uint32_t k = at[row.node[j]]++;
                    sample[k] = uint32_t(i);
                    weight[k] = uint16_t(row.weight[j]);
                }
            }
        }
    }
};

// The normal matrix A^T A + prior I of the samples (A holding each sample's weights over
// 2^shift), one row per node over the 3 x 3 x 3 nodes around it: a simplex never reaches
// further than the neighbouring nodes. The products of weights are summed as integers, exactly,
// so the matrix is the same however the work is split.
class NormalMatrix {
  public:
    static constexpr int kStencil = 27;

    NormalMatrix(int gridPoints, const std::vector<PackedRow>& rows, const Reach& reach,
                 const RowCodec& codec, double scale)
        : g_(gridPoints),
          reach_(gridPoints * gridPoints + gridPoints + 1),
          offset_(size_t(2 * reach_ + 1), 0),
          m_((reach.first.size() - 1) * kStencil, 0.0) {
        for (int s = 0; s < kStencil; ++s) {
            const int d = (s / 9 - 1) * g_ * g_ + (s / 3 % 3 - 1) * g_ + (s % 3 - 1);
            offset_[size_t(d + reach_)] = s;
            delta_[size_t(s)] = d;
        }
        const double scale2 = scale * scale;
        ParallelFor(reach.first.size() - 1, [&](size_t begin, size_t end) {
            for (size_t n = begin; n < end; ++n) {
                std::array<int64_t, kStencil> sums{};
                for (uint32_t k = reach.first[n]; k < reach.first[n + 1]; ++k) {
                    const Row row = codec.Unpack(rows[reach.sample[k]]);
                    const int64_t w = reach.weight[k];
                    for (size_t j = 0; j < 4; ++j)
                        sums[size_t(Offset(int64_t(n), row.node[j]))] += w * row.weight[j];
                }
                double* out = &m_[n * kStencil];
                for (size_t s = 0; s < kStencil; ++s)
                    out[s] = double(sums[s]) * scale2;
                out[kStencil / 2] += kPrior;
            }
        });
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
    int Offset(int64_t a, int64_t b) const { return offset_[size_t(b - a + reach_)]; }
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

// The right-hand side A^T y + prior e0 of output channel c, each node's sum taken in the
// samples' order.
std::vector<double> RightHandSide(const Reach& r, const std::vector<std::array<float, 4>>& targets,
                                  size_t c, const std::vector<double>& start, double scale) {
    std::vector<double> rhs(start.size());
    for (size_t n = 0; n < start.size(); ++n) {
        double sum = kPrior * start[n];
        for (uint32_t k = r.first[n]; k < r.first[n + 1]; ++k)
            sum += r.weight[k] * scale * (targets[r.sample[k]][c] + kTruncationBias);
        rhs[n] = sum;
    }
    return rhs;
}

// What the library gives for a sample and what it should give there, both in whole entries: the
// weighted sum shifted right without rounding, and the target rounded to nearest.
int32_t Truncated(int32_t sum, int shift) {
    return sum >> shift;
}
int32_t Rounded(float target) {
    return static_cast<int32_t>(target + 0.5f);
}

// The largest difference, in whole entries of any output channel, between what the library gives
// for a sample through the grid as it stands and the sample's rounded target.
int32_t LargestError(const GridTable& grid, const std::vector<PackedRow>& rows,
                     const std::vector<std::array<float, 4>>& targets, const RowCodec& codec,
                     int shift) {
    std::mutex mutex;
    int32_t largest = 0;
    ParallelFor(rows.size(), [&](size_t begin, size_t end) {
        int32_t most = 0;
        for (size_t i = begin; i < end; ++i) {
            const Row row = codec.Unpack(rows[i]);
            for (size_t c = 0; c < size_t(grid.outputChannels); ++c) {
                int32_t sum = 0;
                for (size_t j = 0; j < 4; ++j)
                    sum += row.weight[j] * int32_t(grid.Entry(row.node[j], int(c)));
                most = std::max(most, std::abs(Truncated(sum, shift) - Rounded(targets[i][c])));
            }
        }
        const std::lock_guard<std::mutex> lock(mutex);
        largest = std::max(largest, most);
    });
    return largest;
}

// The whole entries of one output channel while they are chosen, with the weighted sums the
// library would shift for every sample, kept up to date as entries change: the fitted entries
// are moved, one value at a time, until no sample's output lies further than `bound` from its
// rounded target, and then improved one value at a time within that bound.
class ChannelEntries {
  public:
    ChannelEntries(std::vector<int32_t> entries, const std::vector<int32_t>& start, int32_t most,
                   int shift, const std::vector<std::array<float, 4>>& targets, size_t c,
                   const Reach& reach, int32_t bound)
        : e_(std::move(entries)),
          start_(start),
          most_(most),
          shift_(shift),
          targets_(targets),
          c_(c),
          reach_(reach),
          bound_(bound),
          sum_(targets.size(), 0) {
        for (size_t n = 0; n < e_.size(); ++n) {
            for (uint32_t k = reach_.first[n]; k < reach_.first[n + 1]; ++k)
                sum_[reach_.sample[k]] += reach_.weight[k] * e_[n];
        }
    }

    const std::vector<int32_t>& entries() const { return e_; }

    // Brings every sample within the bound. A sample beyond it is brought back by stepping
    // one of the nodes it reaches toward that node's starting entry: its output lies beyond
    // the bound in one direction, the starting entries keep it within (the bound is their
    // largest error), so one of its nodes lies beyond its start in that direction. Every step
    // brings an entry closer to its start, so this ends. Among the nodes that can step, the
    // one whose step costs the samples it reaches least is taken.
    void KeepWithinBound() {
        for (;;) {
            bool any = false;
            for (uint32_t i = 0; i < sum_.size() && !any; ++i)
                any = Excess(i, sum_[i]) != 0;
            if (!any)
                return;
            // Every sample beyond the bound with each node it reaches, by sample.
            std::vector<std::array<uint32_t, 2>> beyond;
            for (size_t n = 0; n < e_.size(); ++n) {
                for (uint32_t k = reach_.first[n]; k < reach_.first[n + 1]; ++k) {
                    if (Excess(reach_.sample[k], sum_[reach_.sample[k]]) != 0)
                        beyond.push_back({reach_.sample[k], uint32_t(n)});
                }
            }
            std::stable_sort(beyond.begin(), beyond.end(),
                             [](const auto& a, const auto& b) { return a[0] < b[0]; });
            for (size_t from = 0; from < beyond.size();) {
                size_t to = from;
                while (to < beyond.size() && beyond[to][0] == beyond[from][0])
                    ++to;
                const uint32_t i = beyond[from][0];
                while (const int32_t excess = Excess(i, sum_[i])) {
                    const int32_t step = excess > 0 ? -1 : 1;
                    constexpr size_t kNone = ~size_t{0};
                    size_t best = kNone;
                    float bestCost = 0;
                    for (size_t m = from; m < to; ++m) {
                        const size_t n = beyond[m][1];
                        if ((start_[n] - e_[n]) * step <= 0)
                            continue;  // already at its start, or on the other side of it
                        const float cost = StepCost(n, step);
                        if (best == kNone || cost < bestCost) {
                            best = n;
                            bestCost = cost;
                        }
                    }
                    if (best == kNone)
                        throw std::logic_error("a sample beyond the bound has no node to move");
                    Step(best, step);
                }
                from = to;
            }
        }
    }

    // Whole entries, one node at a time: a step of one up or down is kept when it brings the
    // truncated outputs of the samples the node reaches closer to their targets and takes none
    // of them beyond the bound. An output more than one value from the rounded target costs
    // kFarCost more per value beyond, so the steps also keep the largest differences down.
    void Refine() {
        for (int pass = 0; pass < kEntryPasses; ++pass) {
            for (size_t n = 1; n + 1 < e_.size(); ++n) {  // the corners stay as they are
                for (const int32_t step : {1, -1}) {
                    if (e_[n] + step < 0 || e_[n] + step > most_)
                        continue;
                    bool within = true;
                    const float change = StepCost(n, step, &within);
                    if (change < 0 && within) {
                        Step(n, step);
                        break;
                    }
                }
            }
        }
    }

  private:
    // How far sample i's output, for the weighted sum s, lies beyond the bound: positive above
    // the target, negative below, 0 within.
    int32_t Excess(uint32_t i, int32_t s) const {
        const int32_t d = Truncated(s, shift_) - Rounded(targets_[i][c_]);
        return d > bound_ ? d - bound_ : d < -bound_ ? d + bound_ : 0;
    }
    // Sample i's cost for the weighted sum s, and in *distance how many whole values its output
    // lies from the rounded target.
    float Cost(uint32_t i, int32_t s, int32_t* distance) const {
        const float target = targets_[i][c_];
        const int32_t out = Truncated(s, shift_);
        const float d = float(out) - target;
        *distance = std::abs(out - Rounded(target));
        return d * d + (*distance > 1 ? kFarCost * float(*distance - 1) : 0.0f);
    }
    // What stepping node n's entry by `step` changes the samples' costs by; *within is cleared
    // when it would take one of them beyond the bound.
    float StepCost(size_t n, int32_t step, bool* within = nullptr) const {
        float change = 0;
        for (uint32_t k = reach_.first[n]; k < reach_.first[n + 1]; ++k) {
            const uint32_t i = reach_.sample[k];
            int32_t before = 0, after = 0;
            change +=
                Cost(i, sum_[i] + step * reach_.weight[k], &after) - Cost(i, sum_[i], &before);
            if (within != nullptr && after > bound_)
                *within = false;
        }
        return change;
    }
    void Step(size_t n, int32_t step) {
        e_[n] += step;
        for (uint32_t k = reach_.first[n]; k < reach_.first[n + 1]; ++k)
            sum_[reach_.sample[k]] += step * reach_.weight[k];
    }

    std::vector<int32_t> e_;
    const std::vector<int32_t>& start_;
    int32_t most_;
    int shift_;
    const std::vector<std::array<float, 4>>& targets_;
    size_t c_;
    const Reach& reach_;
    int32_t bound_;
    std::vector<int32_t> sum_;  // the weighted sums the library shifts, of every sample
};

}  // namespace

void FitGrid(GridTable& grid, int inputBits, size_t sampleCount, const FitSampleMaker& make) {
    if (sampleCount == 0)
        return;
    if (grid.inputChannels != 3)
        throw std::invalid_argument("grids are fitted for 3 input channels only");
    if (sampleCount > kMostSamples)
        throw std::invalid_argument("a grid is fitted over at most 2^30 samples");
    const int shift = AddressingFor(grid.gridPoints, inputBits).shift;
    const double scale = 1.0 / double(1 << shift);
    const size_t nodes = grid.NodeCount();
    const RowCodec codec(grid.gridPoints, shift);
    Samples samples = MakeSamples(grid, inputBits, sampleCount, make, codec);
    const Reach reach(samples.rows, codec, nodes);
    const NormalMatrix matrix(grid.gridPoints, samples.rows, reach, codec, scale);
    // No sample may come out further from its target than the grid as given lets any come.
    const int32_t bound = LargestError(grid, samples.rows, samples.targets, codec, shift);
    // From here on the reach lists say all that is needed of the simplexes.
    std::vector<PackedRow>().swap(samples.rows);
    const std::vector<std::array<float, 4>>& targets = samples.targets;
    const int32_t most = grid.entryBytes == 1 ? 255 : 65535;
    std::vector<std::thread> workers;
    std::vector<std::exception_ptr> failed(size_t(grid.outputChannels));
    for (size_t c = 0; c < size_t(grid.outputChannels); ++c) {
        workers.emplace_back([&, c] {
            try {
                std::vector<double> start(nodes);
                std::vector<int32_t> given(nodes);
                for (size_t n = 0; n < nodes; ++n) {
                    given[n] = grid.Entry(n, int(c));
                    start[n] = given[n];
                }
                const std::vector<double> solved =
                    Solve(matrix, RightHandSide(reach, targets, c, start, scale), start);
                std::vector<int32_t> e(nodes);
                for (size_t n = 0; n < nodes; ++n)
                    e[n] = std::clamp(static_cast<int32_t>(std::lround(solved[n])), 0, most);
                // Paper white and full ink, the first and last nodes, keep what the conversion
                // gives there: no fit may put a dot on white paper or lighten the darkest colour.
                e.front() = given.front();
                e.back() = given.back();
                ChannelEntries entries(std::move(e), given, most, shift, targets, c, reach, bound);
                entries.KeepWithinBound();
                entries.Refine();
                for (size_t n = 0; n < nodes; ++n)
                    grid.entries[n * 4 + c] = static_cast<uint16_t>(entries.entries()[n]);
            } catch (...) {
                failed[c] = std::current_exception();
            }
        });
    }
    for (std::thread& w : workers)
        w.join();
    for (const std::exception_ptr& f : failed) {
        if (f)
            std::rethrow_exception(f);
    }
}

FitLattice::FitLattice(int gridPoints, int inputBits, int perCell) {
    // Values along one axis: each cell's lower node and perCell - 1 values inside it, then the
    // last node (the maximum value). The last cell is one value narrower than the others but its
    // fractions run as far, so its values stand apart from the node they approach: all of them
    // are taken, up to (1 << kLastCellValuesBits) of them.
    for (int i = 0; i + 1 < gridPoints; ++i) {
        const uint32_t from = NodeValue(gridPoints, i, inputBits);
        const uint32_t to = NodeValue(gridPoints, i + 1, inputBits);
        const bool last = i + 2 == gridPoints && to - from <= (1u << kLastCellValuesBits);
        const uint32_t count = last ? to - from : uint32_t(perCell);
        for (uint32_t k = 0; k < count; ++k) {
            const uint32_t v = from + uint32_t(uint64_t(to - from) * k / count);
            if (axis_.empty() || v != axis_.back())
                axis_.push_back(uint16_t(v));
        }
    }
    axis_.push_back(uint16_t((1u << inputBits) - 1));
}

Pixel FitLattice::operator[](size_t index) const {
    const size_t n = axis_.size();
    return {axis_[index / (n * n)], axis_[index / n % n], axis_[index % n], 0};
}

}  // namespace veldrina::tools
