// The test platform layer: EngAllocMem/EngFreeMem on the C heap with accounting and fault
// injection, for the unit tests that link the core's internals.
//
//   vtest::AllocationScope scope;            // clears the log on entry
//   vtest::FailAllocation(2);                // the 2nd allocation from now returns null
//   ... call ...
//   EXPECT_EQ(vtest::Allocations().size(), 1u);
//   EXPECT_EQ(vtest::LiveBlocks(), 0u);
//
// Memory that is not asked to be zero-filled comes back filled with 0xA5, so code that relies
// on zeroed memory it did not ask for shows up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vtest {

struct AllocationRecord {
    uint32_t flags;
    uint32_t size;
    uint32_t tag;
    bool failed;  // refused by FailAllocation
};

// Forgets every record and any pending failure. Live blocks stay live (and counted).
void ResetAllocations();

// Makes the n-th allocation from now (1 = the next one) fail; 0 cancels.
void FailAllocation(int n);

// Every allocation request since the last reset, in order, refused ones included.
const std::vector<AllocationRecord>& Allocations();

// Frees since the last reset, and blocks allocated and not yet freed (all time).
size_t FreeCount();
size_t LiveBlocks();

// Runs hook(context) once, when the next allocation is requested and before it is answered: how
// a test stands in for another thread that changes memory while a call runs. A null hook
// disarms it.
using AllocationHook = void (*)(void* context);
void AtNextAllocation(AllocationHook hook, void* context);

// Resets on construction and cancels a pending failure on destruction.
struct AllocationScope {
    AllocationScope() { ResetAllocations(); }
    ~AllocationScope() { FailAllocation(0); }
    AllocationScope(const AllocationScope&) = delete;
    AllocationScope& operator=(const AllocationScope&) = delete;
};

}  // namespace vtest
