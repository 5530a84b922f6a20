// Clustered-dot screens at rational-tangent angles.
//
// The cell lattice is spanned by e1 = (a, b) and e2 = (-b, a), of area A = a^2 + b^2. With
// g = gcd(a, b) the lattice holds (A / g, 0) and (0, A / g), so a square tile of side A / g
// repeats it along both axes. Within a cell each pixel centre gets the Euclidean spot value
// (round dots up to half coverage, then round holes shrinking towards the cell corners); the
// pixels of the tile fill in order of falling spot value, ties broken by an ordered dither over
// the tile's repeats, then by position.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

#include "threshold_matrix.h"

namespace veldrina::screens {

namespace {

constexpr double kSpotQuantum = 1 << 24;  // spot values are compared after rounding to this

// The Euclidean spot function on cell coordinates x, y in [-1, 1): high in the cell centre.
double EuclideanSpot(double x, double y) {
    const double ax = std::fabs(x);
    const double ay = std::fabs(y);
    if (ax + ay > 1.0) {
        return (ax - 1.0) * (ax - 1.0) + (ay - 1.0) * (ay - 1.0) - 1.0;
    }
    return 1.0 - (ax * ax + ay * ay);
}

}  // namespace

ThresholdMatrix MakeClusteredDot(int32_t a, int32_t b, uint32_t minSide) {
    if (a < 0 || b < 0 || (a == 0 && b == 0) || a > 64 || b > 64) {
        throw std::invalid_argument("clustered-dot cell vector must be 0..64, not both 0");
    }
    const int64_t area = int64_t{a} * a + int64_t{b} * b;
    const int64_t period = area / std::gcd(a, b);  // side of the tile that repeats the lattice
    const int64_t repeats = std::max<int64_t>(1, (minSide + period - 1) / period);
    const int64_t side = period * repeats;
    if (side > 4096) {
        throw std::invalid_argument("clustered-dot tile would be wider than 4096 cells");
    }
    const ThresholdMatrix order = MakeBayer(16);  // tie-break among the repeats of the tile

    struct Cell {
        int64_t spot;
        uint8_t repeatOrder;
        uint32_t index;
    };
    std::vector<Cell> cells;
    cells.reserve(static_cast<size_t>(side * side));
    for (int64_t y = 0; y < side; ++y) {
        for (int64_t x = 0; x < side; ++x) {
            const double px = static_cast<double>(x) + 0.5;
            const double py = static_cast<double>(y) + 0.5;
            const double u = (px * a + py * b) / static_cast<double>(area);
            const double v = (-px * b + py * a) / static_cast<double>(area);
            const double cx = 2.0 * (u - std::floor(u)) - 1.0;
            const double cy = 2.0 * (v - std::floor(v)) - 1.0;
            const auto spot = static_cast<int64_t>(std::llround(EuclideanSpot(cx, cy) * kSpotQuantum));
            const uint8_t repeatOrder = order.At(static_cast<uint32_t>((x / period) % 16),
                                                 static_cast<uint32_t>((y / period) % 16));
            cells.push_back({spot, repeatOrder, static_cast<uint32_t>(y * side + x)});
        }
    }
    std::sort(cells.begin(), cells.end(), [](const Cell& l, const Cell& r) {
        if (l.spot != r.spot) return l.spot > r.spot;
        if (l.repeatOrder != r.repeatOrder) return l.repeatOrder < r.repeatOrder;
        return l.index < r.index;
    });
    std::vector<uint32_t> ranks(cells.size());
    for (size_t rank = 0; rank < cells.size(); ++rank) {
        ranks[cells[rank].index] = static_cast<uint32_t>(rank);
    }
    return MatrixFromRanks(static_cast<uint32_t>(side), static_cast<uint32_t>(side), ranks);
}

}  // namespace veldrina::screens
