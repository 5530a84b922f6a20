// What every harness shares: allocation fault injection drawn from the input, and the check
// that a call gives back every block it took.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "fuzz_input.h"
#include "test_platform.h"

namespace vfuzz {

// Makes one of the next few allocations fail, one input in eight.
inline void MaybeFailAnAllocation(Input& in) {
    vtest::FailAllocation(in.OneIn(8) ? static_cast<int>(1 + in.Below(3)) : 0);
}

// Aborts (a finding) when blocks allocated since `before` are still live.
inline void ExpectNoLeak(size_t before, const char* what) {
    vtest::FailAllocation(0);
    if (vtest::LiveBlocks() != before) {
        std::fprintf(stderr, "%s left %zu blocks allocated\n", what, vtest::LiveBlocks() - before);
        std::abort();
    }
}

}  // namespace vfuzz
