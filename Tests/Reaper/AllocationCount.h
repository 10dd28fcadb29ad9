#pragma once

#include <cstddef>

namespace reapertest
{
/** Counts the global operator new calls the calling thread makes while the object lives. */
class CountAllocations
{
public:
    CountAllocations();
    ~CountAllocations();
    CountAllocations(const CountAllocations&) = delete;
    CountAllocations& operator=(const CountAllocations&) = delete;

    std::size_t count() const;
};
} // namespace reapertest
