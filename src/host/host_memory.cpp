// The host stand-in for the platform's memory services, on the C heap. The pool tag has no
// meaning here; FL_ZERO_MEMORY asks for zero-filled memory.
#include <stdlib.h>

#include "veldrina/veldrina.h"

extern "C" VELDRINA_API void* EngAllocMem(uint32_t flags, uint32_t size, uint32_t tag) {
    (void)tag;
    if (size == 0) {
        size = 1;  // a distinct, freeable block even for an empty request
    }
    return (flags & FL_ZERO_MEMORY) != 0 ? calloc(1, size) : malloc(size);
}

extern "C" VELDRINA_API void EngFreeMem(void* block) {
    free(block);
}
