#pragma once

#include <cstddef>

namespace testsupport
{

// Counts heap allocations (global operator new in all its forms, and malloc, calloc and realloc where the C
// library allows it) made on the calling thread while an AllocationCounter is alive. Linking it replaces the
// test program's global allocation functions.
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    std::size_t count() const;

    // False under ThreadSanitizer, whose runtime owns the allocation functions: nothing is counted then.
    static bool isAvailable();
};

} // namespace testsupport

// For tests that must count: skips the test where counting is not possible.
#define SKIP_UNLESS_ALLOCATIONS_ARE_COUNTED()                                                                \
    if (!testsupport::AllocationCounter::isAvailable())                                                      \
    GTEST_SKIP() << "allocations cannot be counted in this build"
