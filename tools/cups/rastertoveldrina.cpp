// rastertoveldrina: a CUPS filter that prints 8-bit RGB or gray CUPS raster as 1-bit CMYK
// raster through the library's colour matching and screening.
//
//   rastertoveldrina job user title copies options [file]
//
// Reads the named file or standard input; writes standard output; reports on standard error
// with INFO:, PAGE: and ERROR: lines. The PPD comes from the PPD environment variable.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "raster_filter.h"

namespace {

volatile std::sig_atomic_t gCancelled = 0;

extern "C" void OnTerminate(int) {
    gCancelled = 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6 && argc != 7) {
        std::cerr << "Usage: " << (argc > 0 ? argv[0] : "rastertoveldrina")
                  << " job-id user title copies options [file]" << std::endl;
        return 1;
    }
    // Cancelling a job sends SIGTERM: finish the band in hand, then stop.
    struct sigaction action {};
    action.sa_handler = OnTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);  // a closed output is reported as a write error

    veldrina::cups::FilterJob job;
    job.messages = &std::cerr;
    job.cancelled = &gCancelled;
    if (argc == 7) {
        job.input = open(argv[6], O_RDONLY | O_CLOEXEC);
        if (job.input < 0) {
            std::cerr << "ERROR: cannot open " << argv[6] << ": " << std::strerror(errno)
                      << std::endl;
            return 1;
        }
    }
    try {
        job.options = veldrina::cups::ReadFilterOptions(argv[5], std::getenv("PPD"));
    } catch (const std::exception& e) {
        std::cerr << "ERROR: " << e.what() << std::endl;
        return 1;
    }
    try {
        return veldrina::cups::RunFilter(job);
    } catch (const std::exception& e) {  // no memory or no thread for a band
        std::cerr << "ERROR: " << e.what() << std::endl;
        return 1;
    }
}
