#pragma once

#include <cstddef>

namespace fxcore_test
{

// Counts heap allocations (global operator new in all its forms, and malloc, calloc and realloc) made on
// the calling thread while an AllocationCounter is alive.
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    std::size_t count() const;
};

} // namespace fxcore_test
