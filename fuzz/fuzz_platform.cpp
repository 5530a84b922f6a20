// EngAllocMem/EngFreeMem for the fuzz targets: the test platform's contract (fail the n-th
// allocation on request, count live blocks) with every block on the heap at its exact size, except
// that the one large block a transform takes is laid out at the end of a long-lived buffer (see
// tail_buffer.h). Every request must carry the zero-fill flag and the library's pool tag.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tail_buffer.h"
#include "test_platform.h"
#include "veldrina/veldrina.h"

namespace vtest {
namespace {

constexpr uint32_t kPoolTag = 0x736D6344u;  // "Dcms"
constexpr uint32_t kLargeBlock = 64 * 1024;

struct State {
    int failCountdown = 0;
    size_t live = 0;
    bool largeInUse = false;
    AllocationHook hook = nullptr;
    void* hookContext = nullptr;
};

State& TheState() {
    static State state;
    return state;
}

vfuzz::TailBuffer& Large() {
    static vfuzz::TailBuffer buffer(vfuzz::kLargeCapacity);
    return buffer;
}

}  // namespace

void FailAllocation(int n) {
    TheState().failCountdown = n;
}
size_t LiveBlocks() {
    return TheState().live;
}
void AtNextAllocation(AllocationHook hook, void* context) {
    TheState().hook = hook;
    TheState().hookContext = context;
}

}  // namespace vtest

extern "C" void* EngAllocMem(uint32_t flags, uint32_t size, uint32_t tag) {
    vtest::State& s = vtest::TheState();
    if (s.hook != nullptr) {
        const vtest::AllocationHook hook = s.hook;
        s.hook = nullptr;
        hook(s.hookContext);
    }
    if (flags != FL_ZERO_MEMORY || tag != vtest::kPoolTag) {
        std::fprintf(stderr, "EngAllocMem(flags %#x, size %u, tag %#x): not a zeroed Dcms block\n",
                     flags, size, tag);
        std::abort();
    }
    if (s.failCountdown > 0 && --s.failCountdown == 0) {
        return nullptr;
    }
    void* block = nullptr;
    if (size >= vtest::kLargeBlock && !s.largeInUse) {
        block = vtest::Large().Take(size);
        s.largeInUse = block != nullptr;
    }
    if (block == nullptr) {
        block = std::malloc(size == 0 ? 1 : size);
    }
    if (block == nullptr) {
        return nullptr;
    }
    std::memset(block, 0, size);
    ++s.live;
    return block;
}

extern "C" void EngFreeMem(void* block) {
    vtest::State& s = vtest::TheState();
    if (block == nullptr) {
        return;
    }
    --s.live;
    if (vtest::Large().Holds(block)) {
        s.largeInUse = false;
    } else {
        std::free(block);
    }
}
