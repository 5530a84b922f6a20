/*
 * Answers the library's memory calls from a real heap and logs each request in one shared State,
 * which the vtest functions set up and read. A request first fires the armed hook, then counts
 * down towards a planned refusal, is logged, and only then takes a block. A free drops the block
 * from the live map, so whatever remains there has not been released.
 */
#include "test_platform.h"

#include <cstdlib>
#include <cstring>
#include <map>

#include "veldrina/veldrina.h"

namespace vtest {
namespace {

// The blocks come from the C heap, or on Windows from the process heap, as the stand-in for
// win32k.sys beside the test programs gives them.
void* TakeBlock(size_t size) {
#if defined(_WIN32)
    return HeapAlloc(GetProcessHeap(), 0, size);
#else
    return std::malloc(size);
#endif
}

void ReleaseBlock(void* block) {
#if defined(_WIN32)
    if (block != nullptr) {
        HeapFree(GetProcessHeap(), 0, block);
    }
#else
    std::free(block);
#endif
}

struct State {
    std::vector<AllocationRecord> records;
    std::map<void*, uint32_t> live;
    size_t frees = 0;
    int failCountdown = 0;
    AllocationHook hook = nullptr;
    void* hookContext = nullptr;
};

State& TheState() {
    static State state;
    return state;
}

}  // namespace

// An armed hook outlasts a reset.
void ResetAllocations() {
    State& s = TheState();
    s.records.clear();
    s.frees = 0;
    s.failCountdown = 0;
}

void FailAllocation(int n) {
    TheState().failCountdown = n;
}

const std::vector<AllocationRecord>& Allocations() {
    return TheState().records;
}

size_t FreeCount() {
    return TheState().frees;
}

size_t LiveBlocks() {
    return TheState().live.size();
}

void AtNextAllocation(AllocationHook hook, void* context) {
    TheState().hook = hook;
    TheState().hookContext = context;
}

namespace {

void RunAllocationHook() {
    State& s = TheState();
    const AllocationHook hook = s.hook;
    // Disarmed before the call, so a hook that allocates does not run itself again.
    s.hook = nullptr;
    if (hook != nullptr) {
        hook(s.hookContext);
    }
}

}  // namespace

}  // namespace vtest

extern "C" void* VELDRINA_CALL EngAllocMem(VELDRINA_ULONG flags, VELDRINA_ULONG size,
                                           VELDRINA_ULONG tag) {
    vtest::RunAllocationHook();
    vtest::State& s = vtest::TheState();
    bool fail = false;
    // After FailAllocation(2) the first request takes the count to 1 and the second to 0, which
    // refuses it; later requests pass.
    if (s.failCountdown > 0 && --s.failCountdown == 0) {
        fail = true;
    }
    s.records.push_back({flags, size, tag, fail});
    if (fail) {
        return nullptr;
    }
    // An empty request still takes one byte, which the fill below leaves untouched.
    void* block = vtest::TakeBlock(size == 0 ? 1 : size);
    if (block == nullptr) {
        return nullptr;
    }
    std::memset(block, (flags & FL_ZERO_MEMORY) != 0 ? 0x00 : 0xA5, size);
    s.live[block] = size;
    return block;
}

extern "C" void VELDRINA_CALL EngFreeMem(void* block) {
    vtest::State& s = vtest::TheState();
    // Counts calls, so freeing null counts too.
    ++s.frees;
    s.live.erase(block);
    vtest::ReleaseBlock(block);
}
