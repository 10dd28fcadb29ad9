#include "PageBlock.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#if defined(GRAINSTRETCH_GUARDED_BLOCKS)
#include <sanitizer/asan_interface.h>
#include <sys/mman.h>
#include <unistd.h>
#elif defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#endif

namespace grainstretch
{
namespace
{
constexpr std::size_t arrayAlignment = 64;

std::size_t roundUp(std::size_t bytes, std::size_t unit)
{
    return (bytes + unit - 1) / unit * unit;
}
} // namespace

std::size_t BlockLayout::add(std::size_t bytes)
{
    if (arrayCount == maxArrays)
        throw std::length_error("a block holds at most BlockLayout::maxArrays arrays");
    ++arrayCount;
    const std::size_t at = end;
    end = roundUp(at + bytes, arrayAlignment) + (guardedBlocks ? arrayAlignment : 0);
    if (end > at + bytes)
        gapList[gapCount++] = {at + bytes, end - (at + bytes)};
    return at;
}

PageBlock::PageBlock(const BlockLayout& layout)
{
    const std::size_t size = layout.size() == 0 ? 1 : layout.size();
#if defined(GRAINSTRETCH_GUARDED_BLOCKS)
    pageSize = (std::size_t)sysconf(_SC_PAGESIZE);
    const std::size_t pages = roundUp(size, pageSize);
    // The whole range starts inaccessible; only the block's own pages are opened, so that a guard page stays
    // on either side.
    void* range = mmap(nullptr, pages + 2 * pageSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (range == MAP_FAILED)
        throw std::bad_alloc();
    block = static_cast<std::byte*>(range) + pageSize;
    if (mprotect(block, pages, PROT_READ | PROT_WRITE) != 0)
    {
        munmap(range, pages + 2 * pageSize);
        throw std::bad_alloc();
    }
    capacity = pages;
    fence(layout);
#elif defined(_WIN32)
    block = static_cast<std::byte*>(VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (block == nullptr)
        throw std::bad_alloc();
    capacity = size;
#else
    void* pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED)
        throw std::bad_alloc();
    block = static_cast<std::byte*>(pages);
    capacity = size;
#endif
}

bool PageBlock::canHold(const BlockLayout& layout) const noexcept
{
    return layout.size() <= capacity && 2 * layout.size() >= capacity;
}

void PageBlock::relayout([[maybe_unused]] const BlockLayout& layout) noexcept
{
#if defined(GRAINSTRETCH_GUARDED_BLOCKS)
    for (std::size_t i = 0; i < poisonedCount; ++i)
        ASAN_UNPOISON_MEMORY_REGION(block + poisoned[i].offset, poisoned[i].bytes);
    fence(layout);
#endif
}

void PageBlock::fence([[maybe_unused]] const BlockLayout& layout) noexcept
{
#if defined(GRAINSTRETCH_GUARDED_BLOCKS)
    const auto gaps = layout.gaps();
    poisonedCount =
        static_cast<std::size_t>(std::copy(gaps.begin(), gaps.end(), poisoned.begin()) - poisoned.begin());
    if (capacity > layout.size())
        poisoned[poisonedCount++] = {layout.size(), capacity - layout.size()};
    for (std::size_t i = 0; i < poisonedCount; ++i)
        ASAN_POISON_MEMORY_REGION(block + poisoned[i].offset, poisoned[i].bytes);
#endif
}

PageBlock::~PageBlock()
{
#if defined(GRAINSTRETCH_GUARDED_BLOCKS)
    // The sanitizer's record of these addresses must be clean for whatever is mapped here next.
    for (std::size_t i = 0; i < poisonedCount; ++i)
        ASAN_UNPOISON_MEMORY_REGION(block + poisoned[i].offset, poisoned[i].bytes);
    munmap(block - pageSize, capacity + 2 * pageSize);
#elif defined(_WIN32)
    VirtualFree(block, 0, MEM_RELEASE);
#else
    munmap(block, capacity);
#endif
}
} // namespace grainstretch
