// The platform's memory services on the C heap, for the benchmarks.
#include <cstdlib>

#include "veldrina/veldrina.h"

extern "C" void* EngAllocMem(uint32_t flags, uint32_t size, uint32_t) {
    return (flags & FL_ZERO_MEMORY) != 0 ? std::calloc(1, size == 0 ? 1 : size)
                                         : std::malloc(size == 0 ? 1 : size);
}

extern "C" void EngFreeMem(void* block) {
    std::free(block);
}
