// The filter's work from an open input to an open output: every page converted band by band,
// with the messages CUPS reads from a filter's standard error.
#pragma once

#include <csignal>
#include <ostream>

#include "filter_options.h"

namespace veldrina::cups {

struct FilterJob {
    int input = 0;   // CUPS raster
    int output = 1;  // CUPS raster, 1-bit CMYK, banded
    FilterOptions options;
    std::ostream* messages = nullptr;  // INFO:, PAGE:, ERROR: lines
    // Set (by a SIGTERM handler) to stop at the next band.
    const volatile std::sig_atomic_t* cancelled = nullptr;
    // Bands converted side by side, each worker with its own copy of the transform; 0: as many
    // as DefaultWorkers says.
    unsigned workers = 0;
};

// Exit codes: 0 every page converted; 1 failure (bad input, options, transform, or output),
// with an ERROR: line; 1 also after a cancel, with an INFO: line saying where it stopped.
// Pages are written as they are converted, a group of bands (one per worker) at a time; the
// whole bands read before a cut or a cancel are still written, and nothing after them.
int RunFilter(const FilterJob& job);

}  // namespace veldrina::cups
