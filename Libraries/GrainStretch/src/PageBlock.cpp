#include "PageBlock.h"

#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GRAINSTRETCH_HEAP_BLOCKS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define GRAINSTRETCH_HEAP_BLOCKS 1
#endif

#if defined(GRAINSTRETCH_HEAP_BLOCKS)
#include <cstdint>
#include <cstdlib>
#elif defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#endif

namespace grainstretch
{
PageBlock::PageBlock(std::size_t bytes) : size(bytes == 0 ? 1 : bytes)
{
#if defined(GRAINSTRETCH_HEAP_BLOCKS)
    // A large calloc'd block is fresh zeroed pages under the sanitizer too, so it stays untouched until used.
    constexpr std::size_t alignment = 64;
    heapAllocation = std::calloc(size + alignment - 1, 1);
    if (heapAllocation == nullptr)
        throw std::bad_alloc();
    const auto address = reinterpret_cast<std::uintptr_t>(heapAllocation);
    block = static_cast<std::byte*>(heapAllocation) + ((alignment - address % alignment) % alignment);
#elif defined(_WIN32)
    block = static_cast<std::byte*>(VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (block == nullptr)
        throw std::bad_alloc();
#else
    void* pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED)
        throw std::bad_alloc();
    block = static_cast<std::byte*>(pages);
#endif
}

PageBlock::~PageBlock()
{
#if defined(GRAINSTRETCH_HEAP_BLOCKS)
    std::free(heapAllocation);
#elif defined(_WIN32)
    VirtualFree(block, 0, MEM_RELEASE);
#else
    munmap(block, size);
#endif
}
} // namespace grainstretch
