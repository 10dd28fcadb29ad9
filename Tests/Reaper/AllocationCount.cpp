/*
 * Replaces every global operator new and delete with malloc-based versions that count allocations,
 * but only on a thread where a CountAllocations object has switched counting on. Both the switch
 * and the counter are thread_local, so other threads' allocations never change a reading. The
 * constructor zeroes the counter and starts counting, count reads it, and the destructor stops
 * counting. Every delete form hands memory to free, matching the malloc and aligned_alloc calls
 * behind every new form.
 */
#include "AllocationCount.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local bool counting = false;
thread_local std::size_t allocations = 0;

void* allocate(std::size_t size)
{
    if (counting)
        ++allocations;
    // A zero-byte request asks malloc for one byte, so new still gets a usable pointer.
    if (auto* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    if (counting)
        ++allocations;
    const auto align = static_cast<std::size_t>(alignment);
    // aligned_alloc needs a size that is a whole multiple of the alignment, so the size is rounded
    // up: 20 bytes at an alignment of 16 becomes 32.
    if (auto* memory = std::aligned_alloc(align, (size + align - 1) / align * align))
        return memory;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow forms count too, and they turn the bad_alloc from allocate into a null return.
    try
    {
        return allocate(size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate(size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return allocateAligned(size, alignment);
}
void operator delete(void* memory) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::align_val_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept
{
    std::free(memory);
}

namespace reapertest
{
CountAllocations::CountAllocations()
{
    // The counter is zeroed before counting starts, so a reading covers only this object's
    // lifetime on this thread.
    allocations = 0;
    counting = true;
}

CountAllocations::~CountAllocations()
{
    counting = false;
}

// Reads the calling thread's counter, so it must be called on the thread that created the object.
std::size_t CountAllocations::count() const
{
    return allocations;
}
} // namespace reapertest
