#pragma once

#include <array>
#include <cstddef>
#include <span>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GRAINSTRETCH_GUARDED_BLOCKS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define GRAINSTRETCH_GUARDED_BLOCKS 1
#endif
#if defined(_WIN32)
#undef GRAINSTRETCH_GUARDED_BLOCKS
#endif

namespace grainstretch
{
#if defined(GRAINSTRETCH_GUARDED_BLOCKS)
/** Whether blocks are fenced and poisoned (see PageBlock). */
inline constexpr bool guardedBlocks = true;
#else
inline constexpr bool guardedBlocks = false;
#endif

/** Where the arrays of one block lie: one after another, each on a 64-byte boundary. In sanitizer builds at
    least one more such unit of gap follows every array, so that no two arrays touch; the block keeps every
    gap out of bounds. Its record lives inside it, so that laying out an instance allocates nothing. */
class BlockLayout
{
public:
    /** Most arrays one block holds. */
    static constexpr std::size_t maxArrays = 16;

    /** Appends an array of `bytes` and returns its offset in the block. Throws std::length_error past
        maxArrays. */
    std::size_t add(std::size_t bytes);

    /** Bytes the block needs. */
    std::size_t size() const noexcept { return end; }

    struct Gap
    {
        std::size_t offset;
        std::size_t bytes;
    };
    /** The bytes between each array's end and the next array (or the block's end). */
    std::span<const Gap> gaps() const noexcept { return {gapList.data(), gapCount}; }

private:
    std::size_t end = 0;
    std::array<Gap, maxArrays> gapList{};
    std::size_t gapCount = 0;
    std::size_t arrayCount = 0;
};

/** Whole pages of zeroed memory straight from the operating system, given back in full when the block goes.

    An instance's working memory is large, and most of it stays untouched until the instance plays. Taken
    from the heap, it would land on pages that earlier instances touched, so that a process making and
    dropping many instances keeps ever more of them resident.

    In AddressSanitizer builds the block keeps the sanitizer's checks without going through its heap (whose
    bookkeeping costs far more than the instance itself): an inaccessible page lies before and after the
    block, so that running off either end faults at once; the gaps between the arrays, and the rest of the
    last page, are poisoned, so that running off one array into the next is reported; and the pages are
    unmapped when the block goes, so that any later use faults.

    Poisoning a gap makes the sanitizer's shadow page for it resident, and it stays resident after the block
    goes. A process that makes hundreds of instances, most of which never run, can leave that to the first
    use (`Fences::onFirstUse`, then `fenceForUse` before the arrays are touched): blocks that are never used
    cost no shadow, and a fenced block gives its shadow pages back when it goes or is laid out anew.

    Throws std::bad_alloc when the memory is not there. */
class PageBlock
{
public:
    /** When a block's gaps are poisoned: at once, or at the first `fenceForUse`. */
    enum class Fences
    {
        now,
        onFirstUse
    };

    explicit PageBlock(const BlockLayout& layout, Fences fences = Fences::now);
    ~PageBlock();

    PageBlock(const PageBlock&) = delete;
    PageBlock& operator=(const PageBlock&) = delete;

    std::byte* data() const noexcept { return block; }

    /** Whether the block can take another layout in place: it fits, and the block is at most twice its size
        (so that a small instance never keeps a large one's memory). In sanitizer builds any layout that fits:
        making and unmapping a fenced block costs three system calls, and a process may replace hundreds of
        instances at once; the pages past a smaller layout are given back and stay out of bounds. */
    bool canHold(const BlockLayout& layout) const noexcept;

    /** Lays the block out anew (its gaps and the rest of its pages fenced as the constructor does). The bytes
        keep what they held: the caller clears what must start at zero. In sanitizer builds the pages past the
        new layout that an earlier one wrote go back to the system. */
    void relayout(const BlockLayout& layout, Fences fences = Fences::now) noexcept;

    /** Poisons the gaps of a block whose fences were left for its first use; nothing once they are up. */
    void fenceForUse() noexcept
    {
#if defined(GRAINSTRETCH_GUARDED_BLOCKS)
        if (!fenced)
            raiseFences();
#endif
    }

private:
    /** Notes the layout's gaps and the rest of the block's pages as the ones to poison (sanitizer builds),
        and poisons them unless that is left for the first use. */
    void fence(const BlockLayout& layout, Fences fences) noexcept;
    void raiseFences() noexcept;
    /** Unpoisons what was poisoned and gives its shadow pages back. */
    void lowerFences() noexcept;

    std::byte* block = nullptr;
    std::size_t capacity = 0; // bytes of the block (whole pages in sanitizer builds)
#if defined(GRAINSTRETCH_GUARDED_BLOCKS)
    std::size_t pageSize = 0;
    // The layout's gaps and the rest of the last page: poisoned while `fenced`, and unpoisoned again before
    // the pages are unmapped or laid out anew.
    std::array<BlockLayout::Gap, BlockLayout::maxArrays + 1> poisoned{};
    std::size_t poisonedCount = 0;
    bool fenced = false;
    std::size_t laidOut = 0; // bytes of the current layout
    std::size_t usedEnd = 0; // no page at or past this offset has been written since the block was made
                             // or its pages were given back
#endif
};
} // namespace grainstretch
