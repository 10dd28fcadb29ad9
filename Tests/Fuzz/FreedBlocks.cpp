// Large freed blocks give their pages back to the system as soon as they are freed.
//
// The sanitizer keeps every freed block in its quarantine for a while, so that a later use of it is reported
// as a use after free. Its contents are of no use to that check: the report comes from the sanitizer's own
// record of the block, not from what the block holds. Yet its pages stay resident until the quarantine
// recycles it, and an audio file that decodes to tens of megabytes frees as much with every load: a few of
// them in the quarantine would take a run past its memory limit. This hook drops the pages of every large
// block when it is freed; the block itself waits in the quarantine as before, and any access to it is still
// reported.

#include <sanitizer/allocator_interface.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace
{
// Below this the pages are few, and the system call would cost more than they do.
constexpr std::size_t largeBlockBytes = 1 << 20;

void dropPagesOfLargeBlock(const volatile void* block)
{
    if (block == nullptr)
        return;
    const auto* const start = const_cast<const void*>(block);
    const std::size_t bytes = __sanitizer_get_allocated_size(start);
    if (bytes < largeBlockBytes)
        return;
    static const auto page = (std::uintptr_t)sysconf(_SC_PAGESIZE);
    // The sanitizer writes its record of the free into the block's first bytes: their page stays.
    const auto first = ((std::uintptr_t)start + 64 + page - 1) / page * page;
    const auto end = ((std::uintptr_t)start + bytes) / page * page;
    if (end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
}

void noteAllocation(const volatile void*, std::size_t) {}

const int installed = __sanitizer_install_malloc_and_free_hooks(noteAllocation, dropPagesOfLargeBlock);
} // namespace
