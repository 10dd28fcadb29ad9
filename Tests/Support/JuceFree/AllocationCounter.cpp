#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

// clang announces the sanitizers through __has_feature, GCC through __SANITIZE_ADDRESS__/__SANITIZE_THREAD__.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) && !defined(__SANITIZE_ADDRESS__)
#define __SANITIZE_ADDRESS__ 1
#endif
#if __has_feature(thread_sanitizer) && !defined(__SANITIZE_THREAD__)
#define __SANITIZE_THREAD__ 1
#endif
#endif

// The hooks below replace the global allocation functions of this test binary. They count only on a thread
// that has a counter running, and hand every request to the C library's allocator.

namespace
{
thread_local int activeCounters = 0;
thread_local std::size_t allocations = 0;

void noteAllocation() noexcept
{
    if (activeCounters > 0)
        ++allocations;
}
} // namespace

#if !defined(__SANITIZE_THREAD__)

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
// glibc also exports its allocator under these names, so malloc itself can be wrapped here.
extern "C"
{
    void* __libc_malloc(std::size_t);
    void* __libc_calloc(std::size_t, std::size_t);
    void* __libc_realloc(void*, std::size_t);

    void* malloc(std::size_t size)
    {
        noteAllocation();
        return __libc_malloc(size);
    }

    void* calloc(std::size_t count, std::size_t size)
    {
        noteAllocation();
        return __libc_calloc(count, size);
    }

    void* realloc(void* pointer, std::size_t size)
    {
        noteAllocation();
        return __libc_realloc(pointer, size);
    }
}

namespace
{
void* rawAllocate(std::size_t size) noexcept
{
    return __libc_malloc(size);
}
} // namespace
#else
// Under AddressSanitizer (which owns malloc) only operator new is counted.
namespace
{
void* rawAllocate(std::size_t size) noexcept
{
    return std::malloc(size);
}
} // namespace
#endif

namespace
{
void* countedNew(std::size_t size) noexcept
{
    noteAllocation();
    return rawAllocate(size == 0 ? 1 : size);
}

void* countedAlignedNew(std::size_t size, std::align_val_t alignment) noexcept
{
    noteAllocation();
    const auto align = static_cast<std::size_t>(alignment);
    const std::size_t rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;
    return std::aligned_alloc(align, rounded);
}
} // namespace

void* operator new(std::size_t size)
{
    if (void* p = countedNew(size))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    if (void* p = countedNew(size))
        return p;
    throw std::bad_alloc();
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return countedNew(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return countedNew(size);
}

void* operator new(std::size_t size, std::align_val_t alignment)
{
    if (void* p = countedAlignedNew(size, alignment))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size, std::align_val_t alignment)
{
    if (void* p = countedAlignedNew(size, alignment))
        return p;
    throw std::bad_alloc();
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

#endif // !__SANITIZE_THREAD__

namespace testsupport
{

AllocationCounter::AllocationCounter()
{
    if (activeCounters++ == 0)
        allocations = 0;
}

AllocationCounter::~AllocationCounter()
{
    --activeCounters;
}

std::size_t AllocationCounter::count() const
{
    return allocations;
}

bool AllocationCounter::isAvailable()
{
#if defined(__SANITIZE_THREAD__)
    return false;
#else
    return true;
#endif
}

} // namespace testsupport
