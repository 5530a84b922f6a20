// Allocation-failure sweeps: a call is run once to learn how many blocks it asks for, then once
// per request with exactly that request refused. After each refused run the call must report its
// failure as the interface says, leave its outputs as the interface says, and hold no block.
#pragma once

#include <cstddef>
#include <cstdint>

#include <gtest/gtest.h>

#include "test_platform.h"

namespace vtest {

// Runs `call` with the n-th allocation refused (0: none refused); returns its result. Expects
// every block taken during the call to be released by its end.
template <typename Call>
auto RunRefusing(int n, Call&& call) {
    const size_t live = LiveBlocks();
    AllocationScope scope;
    FailAllocation(n);
    auto result = call();
    FailAllocation(0);
    EXPECT_EQ(LiveBlocks(), live) << "blocks left after a call with allocation " << n << " refused";
    return result;
}

// `prepare()` sets up fresh inputs and outputs, `call()` makes the call and returns its result,
// `checkRefused(n, result)` states what must hold when request n was refused. The call must make
// exactly `expectedRequests` requests when none is refused, so a sweep always covers the
// requests it was written for.
template <typename Prepare, typename Call, typename Check>
void SweepAllocationFailures(size_t expectedRequests, Prepare&& prepare, Call&& call,
                             Check&& checkRefused) {
    prepare();
    RunRefusing(0, call);
    ASSERT_EQ(Allocations().size(), expectedRequests) << "requests made by the call";
    for (size_t n = 1; n <= expectedRequests; ++n) {
        SCOPED_TRACE(testing::Message()
                     << "allocation " << n << " of " << expectedRequests << " refused");
        prepare();
        auto result = RunRefusing(static_cast<int>(n), call);
        // Requests up to the refused one are those of the full run; a call that goes on past a
        // failed row may make the later ones again.
        ASSERT_GE(Allocations().size(), n);
        EXPECT_TRUE(Allocations()[n - 1].failed);
        checkRefused(n, result);
    }
}

}  // namespace vtest
