/*
 * Converts several bands of a page at the same time, one thread to a band. The constructor makes
 * each worker's transform once for the job, while StartPage replaces the converters for each page
 * and must run before Convert, which dereferences them. The caller fills bands through At, calls
 * Convert, then reads planes through Converter.
 */
#include "band_workers.h"

#include <algorithm>
#include <thread>

namespace veldrina::cups {

namespace {
constexpr unsigned kMaxWorkers = 4;

void ConvertBand(BandConverter& converter, Band& band) {
    band.word = converter.Convert(band.input.data(), band.rows, band.firstRow);
}
}  // namespace

unsigned DefaultWorkers() {
    // hardware_concurrency may return 0 when the count is unknown; the clamp makes that 1, and 16
    // becomes 4.
    return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxWorkers);
}

BandWorkers::BandWorkers(const std::vector<uint8_t>& image, const ThresholdMatrixSet& matrices,
                         bool blackOnly, unsigned workers)
    : matrices_(matrices), blackOnly_(blackOnly), workers_(std::max(workers, 1u)) {
    for (Worker& w : workers_)
        w.transform = cli::MakeTransform(image);
}

void BandWorkers::StartPage(const PageFormat& format, uint32_t bandRows) {
    for (Worker& w : workers_) {
        w.band.input.resize(format.inputRowBytes * bandRows);
        w.converter = std::make_unique<BandConverter>(w.transform.get(), matrices_, blackOnly_,
                                                      format, bandRows);
    }
}

void BandWorkers::Convert(unsigned count) {
    if (count == 0)
        return;
    std::vector<std::thread> threads;
    // std::thread copies its arguments, so std::ref is needed for the result word to reach the
    // worker's own band. The count must not exceed Count().
    for (unsigned i = 1; i < count; ++i)
        threads.emplace_back(ConvertBand, std::ref(*workers_[i].converter),
                             std::ref(workers_[i].band));
    ConvertBand(*workers_[0].converter, workers_[0].band);
    for (std::thread& t : threads)
        t.join();
}

}  // namespace veldrina::cups
