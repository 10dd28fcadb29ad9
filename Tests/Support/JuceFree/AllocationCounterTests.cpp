// Linked into every test program that counts allocations: a counter that saw nothing would let all of their
// "allocates nothing" tests pass.

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

TEST(AllocationCounter, SeesAllocationsOnThisThread)
{
    SKIP_UNLESS_ALLOCATIONS_ARE_COUNTED();
    // Under AddressSanitizer only operator new is counted, so the probe uses it.
    testsupport::AllocationCounter counter;
    auto probe = std::make_unique<std::vector<float>>(100);
    EXPECT_GE(counter.count(), 2u);
    EXPECT_EQ(probe->size(), 100u);
}
