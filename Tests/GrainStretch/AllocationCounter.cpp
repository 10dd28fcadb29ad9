/*
 * Replaces the global allocation functions so that a test can count heap requests between
 * allocationcounter::start() and stop(). Every form of operator new and, outside AddressSanitizer
 * builds, malloc, calloc and realloc go through note(), which adds to a shared atomic count only
 * while the counting flag is set. Frees are never counted. The replacement malloc family forwards
 * to glibc's __libc_ functions, and every delete releases through std::free, which matches both
 * malloc and aligned_alloc.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

// clang announces AddressSanitizer through __has_feature, GCC through __SANITIZE_ADDRESS__.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) && !defined(__SANITIZE_ADDRESS__)
#define __SANITIZE_ADDRESS__ 1
#endif
#endif

namespace
{
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void note()
{
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
}

void* allocate(std::size_t size)
{
    note();
    // A zero-byte request becomes one byte, so a successful new still returns a distinct non-null
    // pointer.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    note();
    const auto a = static_cast<std::size_t>(alignment);
    // aligned_alloc needs a size that is a multiple of the alignment, so the size is rounded up.
    // For example, 10 bytes at alignment 32 become 32, and 40 become 64.
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}
} // namespace

namespace allocationcounter
{
void start()
{
    // The count is cleared before counting is switched on, so allocations made before start()
    // never show in it.
    allocations = 0;
    counting = true;
}

long stop()
{
    counting = false;
    return allocations.load();
}
} // namespace allocationcounter

#if !defined(__SANITIZE_ADDRESS__)
extern "C"
{
    void* __libc_malloc(std::size_t);
    void* __libc_calloc(std::size_t, std::size_t);
    void* __libc_realloc(void*, std::size_t);
    void __libc_free(void*);

    // This calls the __libc_ function directly; calling malloc here would recurse into this same
    // function.
    void* malloc(std::size_t size)
    {
        note();
        return __libc_malloc(size);
    }
    void* calloc(std::size_t count, std::size_t size)
    {
        note();
        return __libc_calloc(count, size);
    }
    void* realloc(void* p, std::size_t size)
    {
        note();
        return __libc_realloc(p, size);
    }
    void free(void* p)
    {
        __libc_free(p);
    }
}
#endif

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return allocateAligned(size, alignment);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    note();
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    note();
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
