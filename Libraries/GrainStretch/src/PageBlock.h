#pragma once

#include <cstddef>

namespace grainstretch
{
/** Whole pages of zeroed memory straight from the operating system, given back in full when the block goes.

    An instance's working memory is large, and most of it stays untouched until the instance plays. Taken
    from the heap, it would land on pages that earlier instances touched, so that a process making and
    dropping many instances keeps ever more of them resident. Sanitizer builds take it from calloc, where the
    sanitizer watches its bounds and a large block is still fresh, untouched pages. Throws std::bad_alloc when
    the memory is not there. */
class PageBlock
{
public:
    explicit PageBlock(std::size_t bytes);
    ~PageBlock();

    PageBlock(const PageBlock&) = delete;
    PageBlock& operator=(const PageBlock&) = delete;

    std::byte* data() const noexcept { return block; }

private:
    std::byte* block = nullptr;
    std::size_t size = 0;
    void* heapAllocation = nullptr; // what calloc gave, in sanitizer builds
};
} // namespace grainstretch
