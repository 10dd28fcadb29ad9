#include "PageBlock.h"

#include <algorithm>
#include <cstdint>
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

#if defined(GRAINSTRETCH_GUARDED_BLOCKS)
/** Gives back to the system the sanitizer's shadow pages that hold nothing but the shadow of
    [begin, begin + bytes), all of whose bytes must be unpoisoned. */
void releaseShadow(const std::byte* begin, std::size_t bytes, std::size_t pageSize) noexcept
{
    std::size_t scale = 0, offset = 0;
    __asan_get_shadow_mapping(&scale, &offset);
    const auto first = ((std::uintptr_t)begin >> scale) + offset;
    const auto end = (((std::uintptr_t)begin + bytes) >> scale) + offset;
    const auto from = roundUp(first, pageSize);
    const auto to = end / pageSize * pageSize;
    if (to > from)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}
#endif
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

PageBlock::PageBlock(const BlockLayout& layout, [[maybe_unused]] Fences fences)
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
    fence(layout, fences);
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
    return layout.size() <= capacity && (guardedBlocks || 2 * layout.size() >= capacity);
}

void PageBlock::relayout([[maybe_unused]] const BlockLayout& layout, [[maybe_unused]] Fences fences) noexcept
{
#if defined(GRAINSTRETCH_GUARDED_BLOCKS)
    lowerFences();
    // Pages an earlier, larger layout used go back to the system: a small instance keeps none of a large
    // one's memory, only its address range.
    const std::size_t pagesNeeded = roundUp(layout.size(), pageSize);
    if (usedEnd > pagesNeeded)
    {
        madvise(block + pagesNeeded, usedEnd - pagesNeeded, MADV_DONTNEED);
        usedEnd = pagesNeeded;
    }
    fence(layout, fences);
#endif
}

void PageBlock::fence([[maybe_unused]] const BlockLayout& layout, [[maybe_unused]] Fences fences) noexcept
{
#if defined(GRAINSTRETCH_GUARDED_BLOCKS)
    laidOut = layout.size();
    const auto gaps = layout.gaps();
    poisonedCount =
        static_cast<std::size_t>(std::copy(gaps.begin(), gaps.end(), poisoned.begin()) - poisoned.begin());
    if (capacity > layout.size())
        poisoned[poisonedCount++] = {layout.size(), capacity - layout.size()};
    if (fences == Fences::now)
        raiseFences();
#endif
}

#if defined(GRAINSTRETCH_GUARDED_BLOCKS)
void PageBlock::raiseFences() noexcept
{
    for (std::size_t i = 0; i < poisonedCount; ++i)
        ASAN_POISON_MEMORY_REGION(block + poisoned[i].offset, poisoned[i].bytes);
    fenced = true;
    usedEnd = std::max(usedEnd, roundUp(laidOut, pageSize));
}

void PageBlock::lowerFences() noexcept
{
    // The sanitizer's record of these addresses must be clean for whatever lies here next; the shadow pages
    // the poison made resident would otherwise stay so after the block, and blocks laid out at other offsets
    // or addresses would touch ever more of them.
    if (!fenced)
        return;
    for (std::size_t i = 0; i < poisonedCount; ++i)
        ASAN_UNPOISON_MEMORY_REGION(block + poisoned[i].offset, poisoned[i].bytes);
    releaseShadow(block, capacity, pageSize);
    fenced = false;
}
#endif

PageBlock::~PageBlock()
{
#if defined(GRAINSTRETCH_GUARDED_BLOCKS)
    lowerFences();
    munmap(block - pageSize, capacity + 2 * pageSize);
#elif defined(_WIN32)
    VirtualFree(block, 0, MEM_RELEASE);
#else
    munmap(block, capacity);
#endif
}
} // namespace grainstretch
