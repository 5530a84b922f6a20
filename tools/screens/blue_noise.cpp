// Blue noise by void and cluster on a torus.
//
// The energy of a cell is the sum, over the set cells of the pattern, of a Gaussian of their
// toroidal distance. The tightest cluster is the set cell of highest energy, the largest void the
// empty cell of lowest energy. Setting or clearing a cell adds or subtracts one shifted copy of
// the Gaussian table. Because every cell sees the same total kernel, the empty cells' own energy
// is a constant minus the set cells' energy: filling the second half by "tightest cluster of
// empty cells" is the same as going on filling the largest void, so one loop serves both halves.
//
// Cost per step: one pass over the tile to find the extreme, 13 x 13 kernel cells to update.
#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>

#include "threshold_matrix.h"

namespace veldrina::screens {

namespace {

constexpr double kSigma = 1.5;
constexpr uint32_t kKernelRadius = 6;  // 4 sigma
constexpr uint32_t kInitialFillDivisor = 10;  // about a tenth of the cells start set

class EnergyField {
public:
    explicit EnergyField(uint32_t size)
        : size_(size),
          radius_(std::min(kKernelRadius, (size - 1) / 2)),
          kernel_(size_t{2 * radius_ + 1} * (2 * radius_ + 1)),
          energy_(size_t{size} * size, 0.0) {
        const int32_t r = static_cast<int32_t>(radius_);
        for (int32_t dy = -r; dy <= r; ++dy) {
            for (int32_t dx = -r; dx <= r; ++dx) {
                kernel_[size_t(dy + r) * (2 * radius_ + 1) + size_t(dx + r)] =
                    std::exp(-double(dx * dx + dy * dy) / (2.0 * kSigma * kSigma));
            }
        }
    }

    // Adds sign x the Gaussian centred on cell `at`. The kernel is cut off where it has fallen
    // below exp(-8); it never reaches round the torus onto itself.
    void Splat(size_t at, double sign) {
        const uint32_t px = static_cast<uint32_t>(at % size_);
        const uint32_t py = static_cast<uint32_t>(at / size_);
        const uint32_t side = 2 * radius_ + 1;
        for (uint32_t ky = 0; ky < side; ++ky) {
            const uint32_t y = (py + size_ - radius_ + ky) % size_;
            double* row = &energy_[size_t{y} * size_];
            const double* k = &kernel_[size_t{ky} * side];
            for (uint32_t kx = 0; kx < side; ++kx) {
                row[(px + size_ - radius_ + kx) % size_] += sign * k[kx];
            }
        }
    }

    // The set cell of highest energy (want = true) or the empty cell of lowest (want = false);
    // ties go to the lowest index, so the result is deterministic.
    size_t Extreme(const std::vector<uint8_t>& pattern, bool wantSet) const {
        size_t best = energy_.size();
        for (size_t i = 0; i < energy_.size(); ++i) {
            if ((pattern[i] != 0) != wantSet) continue;
            if (best == energy_.size() ||
                (wantSet ? energy_[i] > energy_[best] : energy_[i] < energy_[best])) {
                best = i;
            }
        }
        return best;
    }

private:
    uint32_t size_;
    uint32_t radius_;
    std::vector<double> kernel_;
    std::vector<double> energy_;
};

}  // namespace

ThresholdMatrix MakeBlueNoise(uint32_t size, uint32_t seed) {
    if (size < 4 || size > 512) {
        throw std::invalid_argument("blue-noise size must be 4 to 512");
    }
    const size_t count = size_t{size} * size;

    // Initial pattern: distinct cells drawn with the engine's raw output, which the standard
    // fixes for every platform (the distributions are not).
    std::mt19937 random(seed);
    std::vector<uint32_t> order(count);
    for (size_t i = 0; i < count; ++i) order[i] = static_cast<uint32_t>(i);
    const size_t initialCount = std::max<size_t>(1, count / kInitialFillDivisor);
    std::vector<uint8_t> pattern(count, 0);
    EnergyField field(size);
    for (size_t i = 0; i < initialCount; ++i) {
        const size_t j = i + random() % (count - i);
        std::swap(order[i], order[j]);
        pattern[order[i]] = 1;
        field.Splat(order[i], 1.0);
    }

    // Even it out: move the tightest cluster into the largest void until that changes nothing.
    for (size_t step = 0; step < 4 * count; ++step) {
        const size_t cluster = field.Extreme(pattern, true);
        pattern[cluster] = 0;
        field.Splat(cluster, -1.0);
        const size_t voidCell = field.Extreme(pattern, false);
        pattern[voidCell] = 1;
        field.Splat(voidCell, 1.0);
        if (voidCell == cluster) break;
    }

    std::vector<uint32_t> ranks(count);
    // The initial cells, ranked downward by taking away the tightest cluster each time.
    {
        std::vector<uint8_t> shrinking = pattern;
        EnergyField shrinkField = field;
        for (size_t left = initialCount; left > 0; --left) {
            const size_t cluster = shrinkField.Extreme(shrinking, true);
            shrinking[cluster] = 0;
            shrinkField.Splat(cluster, -1.0);
            ranks[cluster] = static_cast<uint32_t>(left - 1);
        }
    }
    // The rest, ranked upward by filling the largest void each time.
    for (size_t rank = initialCount; rank < count; ++rank) {
        const size_t voidCell = field.Extreme(pattern, false);
        pattern[voidCell] = 1;
        field.Splat(voidCell, 1.0);
        ranks[voidCell] = static_cast<uint32_t>(rank);
    }
    return MatrixFromRanks(size, size, ranks);
}

}  // namespace veldrina::screens
