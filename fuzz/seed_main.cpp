// Writes the seed corpus of one fuzz target into a directory: seed_main TARGET DIR.
#include <cstdio>
#include <string>

#include "seeds.h"

// Saves each seed that MakeSeeds returns as its own numbered file, stopping with status 1 at the
// first open or write that fails.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s TARGET DIR\n", argv[0]);
        return 2;
    }
    // A target MakeSeeds does not list gives no seeds, yet the run still ends with status 0.
    const auto seeds = vfuzz::MakeSeeds(argv[1]);
    for (size_t i = 0; i < seeds.size(); ++i) {
        const std::string path = std::string(argv[2]) + "/seed-" + std::to_string(i);
        // Replaces a same-numbered file from an earlier run; DIR itself must already exist.
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr ||
            std::fwrite(seeds[i].data(), 1, seeds[i].size(), f) != seeds[i].size()) {
            std::perror(path.c_str());
            return 1;
        }
        std::fclose(f);
    }
    std::printf("%s: %zu seeds in %s\n", argv[1], seeds.size(), argv[2]);
    return 0;
}
