// Bands converted side by side: each worker has its own copy of the transform (calls that share
// one must not overlap) and its own converter and buffers, so memory stays a few bands whatever
// the page.
#pragma once

#include <memory>
#include <vector>

#include "band_converter.h"
#include "transform_source.h"

namespace veldrina::cups {

struct Band {
    std::vector<uint8_t> input;  // rows as read, format.inputRowBytes each
    uint32_t rows = 0;
    uint64_t firstRow = 0;
    uint32_t word = 0;  // the library's result for the band
};

class BandWorkers {
  public:
    // One relocated copy of `image` per worker; throws std::runtime_error when the library
    // refuses it.
    BandWorkers(const std::vector<uint8_t>& image, const ThresholdMatrixSet& matrices,
                bool blackOnly, unsigned workers);

    unsigned Count() const { return unsigned(workers_.size()); }

    // Sizes every worker's buffers for a page; bands hold up to `bandRows` rows.
    void StartPage(const PageFormat& format, uint32_t bandRows);

    Band& At(unsigned worker) { return workers_[worker].band; }
    const BandConverter& Converter(unsigned worker) const { return *workers_[worker].converter; }

    // Converts the bands of workers 0 .. count - 1, each on its own thread (the first on the
    // caller's), and returns when all are done.
    void Convert(unsigned count);

  private:
    struct Worker {
        cli::TransformPtr transform;
        std::unique_ptr<BandConverter> converter;
        Band band;
    };
    const ThresholdMatrixSet& matrices_;
    bool blackOnly_;
    std::vector<Worker> workers_;
};

// Workers for a job: the processor's threads, at most four (a print queue shares the machine).
unsigned DefaultWorkers();

}  // namespace veldrina::cups
