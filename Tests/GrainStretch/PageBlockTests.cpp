// The stretcher's working memory: where its arrays lie, and (in AddressSanitizer builds) that a stray access
// off an array or off the block is caught at once.

#include "PageBlock.h"
#include "ResidentPages.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <unistd.h>
#endif

using grainstretch::BlockLayout;
using grainstretch::PageBlock;

namespace
{
struct LayoutCase
{
    const char* name;
    std::vector<std::size_t> arrays; // bytes of each array, in order
};

const LayoutCase layoutCases[] = {
    {"one byte", {1}},
    {"whole alignment units", {64, 128, 4096}},
    {"odd sizes", {16392, 8, 16392, 100, 3}},
    {"larger than a page", {70000, 1, 65536}},
};

/** A block with two arrays of the given sizes, to poke at. */
struct TwoArrays
{
    explicit TwoArrays(std::size_t first, std::size_t second)
        : firstAt(layout.add(first)), secondAt(layout.add(second)), block(layout)
    {
    }

    BlockLayout layout;
    const std::size_t firstAt;
    const std::size_t secondAt;
    PageBlock block;
};

/** Reads one byte the compiler may not leave out. */
std::byte touch(const std::byte* address)
{
    return *static_cast<const volatile std::byte*>(address);
}

void write(std::byte* address)
{
    *static_cast<volatile std::byte*>(address) = std::byte{1};
}
} // namespace

class Layouts : public ::testing::TestWithParam<LayoutCase>
{
};

TEST_P(Layouts, ArraysAreAlignedApartAndZeroed)
{
    const auto& c = GetParam();
    BlockLayout layout;
    std::vector<std::size_t> offsets;
    for (const auto bytes : c.arrays)
        offsets.push_back(layout.add(bytes));
    PageBlock block(layout);

    const auto base = reinterpret_cast<std::uintptr_t>(block.data());
    EXPECT_EQ(base % 64, 0u);
    for (std::size_t i = 0; i < offsets.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(offsets[i] % 64, 0u);
        const std::size_t end = offsets[i] + c.arrays[i];
        const std::size_t next = i + 1 < offsets.size() ? offsets[i + 1] : layout.size();
        EXPECT_LE(end, next);
        if (grainstretch::guardedBlocks)
        {
            EXPECT_GE(next - end, 64u) << "no two arrays touch";
        }
        // Every byte of the array is there, zeroed, and writable.
        for (std::size_t b = offsets[i]; b < end; ++b)
            ASSERT_EQ(block.data()[b], std::byte{0});
        for (std::size_t b = offsets[i]; b < end; ++b)
            block.data()[b] = std::byte{0x5a};
    }

    // The gaps are exactly what lies between the arrays' ends and the next array or the block's end.
    std::size_t gapBytes = 0;
    for (const auto& gap : layout.gaps())
        gapBytes += gap.bytes;
    std::size_t arrayBytes = 0;
    for (const auto bytes : c.arrays)
        arrayBytes += bytes;
    EXPECT_EQ(arrayBytes + gapBytes, layout.size());
}

INSTANTIATE_TEST_SUITE_P(PageBlock, Layouts, ::testing::ValuesIn(layoutCases),
                         [](const auto& info)
                         {
                             std::string name = info.param.name;
                             for (auto& ch : name)
                                 if (ch == ' ')
                                     ch = '_';
                             return name;
                         });

TEST(PageBlock, ALayoutRefusesMoreArraysThanItRecords)
{
    BlockLayout layout;
    for (std::size_t i = 0; i < BlockLayout::maxArrays; ++i)
        layout.add(100);
    const std::size_t size = layout.size();
    EXPECT_THROW(layout.add(100), std::length_error);
    EXPECT_EQ(layout.size(), size);
    EXPECT_EQ(layout.gaps().size(), BlockLayout::maxArrays);
}

// A block takes another layout in place only when it fits. A release build's block must also be at most twice
// what the layout needs (a small instance never keeps a large one's memory); a sanitizer build's block takes
// any layout that fits, and gives back the pages past it (below).
TEST(PageBlock, TakesAnotherLayoutOnlyWhenItFits)
{
    BlockLayout made;
    made.add(100000);
    PageBlock block(made);
    struct Case
    {
        std::size_t bytes;
        bool fits;
        bool withoutMuchToSpare;
    };
    const Case cases[] = {{100000, true, true},
                          {70000, true, true},
                          {100000 + 8192, false, false},
                          {20000, true, false},
                          {1, true, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bytes);
        BlockLayout other;
        other.add(c.bytes);
        EXPECT_EQ(block.canHold(other),
                  grainstretch::guardedBlocks ? c.fits : c.fits && c.withoutMuchToSpare);
    }
}

#if !defined(_WIN32)
// A sanitizer build's block laid out smaller gives back the pages the larger layout wrote: they are no longer
// resident, and the block's memory is what the new layout uses.
TEST(PageBlock, ASmallerLayoutGivesBackThePagesALargerOneWrote)
{
    if (!grainstretch::guardedBlocks)
        GTEST_SKIP() << "only AddressSanitizer builds keep a block much larger than its layout";
    using testsupport::residentPages;
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));

    BlockLayout large;
    large.add(64 * page - 256);
    PageBlock block(large, PageBlock::Fences::onFirstUse);
    block.fenceForUse();
    std::byte* data = block.data();
    for (std::size_t at = 0; at < 64 * page - 256; at += page)
        write(data + at);
    EXPECT_EQ(residentPages(data, 64 * page), 64u);

    BlockLayout small;
    small.add(4 * page - 256);
    ASSERT_TRUE(block.canHold(small));
    block.relayout(small, PageBlock::Fences::onFirstUse);
    EXPECT_LE(residentPages(data, 64 * page), 4u);
    EXPECT_EQ(residentPages(data + 4 * page, 60 * page), 0u);

    // Laid out large again and unused, then small: nothing past the small layout comes back.
    block.relayout(large, PageBlock::Fences::onFirstUse);
    block.relayout(small, PageBlock::Fences::now);
    write(data);
    EXPECT_EQ(residentPages(data + 4 * page, 60 * page), 0u);
}
#endif

// Each stray access below must stop the process with the sanitizer's report or the guard page's fault.
using PageBlockDeathTest = ::testing::Test;

TEST_F(PageBlockDeathTest, WritingPastAnArrayIntoTheNextIsCaught)
{
    if (!grainstretch::guardedBlocks)
        GTEST_SKIP() << "only AddressSanitizer builds fence their blocks";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The first array ends inside an alignment unit (the usual case: spectra of N/2 + 1 bins) and exactly on
    // one; either way one byte past its end is caught.
    for (const std::size_t first : {std::size_t{16392}, std::size_t{4096}})
    {
        SCOPED_TRACE(first);
        TwoArrays arrays(first, 256);
        std::byte* data = arrays.block.data();
        write(data + arrays.firstAt + first - 1); // its last byte is fine
        EXPECT_DEATH(write(data + arrays.firstAt + first), "use-after-poison");
        EXPECT_DEATH(write(data + arrays.secondAt - 1), "use-after-poison");
        EXPECT_DEATH(touch(data + arrays.secondAt + 256), "use-after-poison");
    }
}

TEST_F(PageBlockDeathTest, RunningOffEitherEndOfTheBlockFaults)
{
    if (!grainstretch::guardedBlocks)
        GTEST_SKIP() << "only AddressSanitizer builds fence their blocks";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TwoArrays arrays(100, 5000);
    std::byte* data = arrays.block.data();
#if !defined(_WIN32)
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#else
    const std::size_t page = 4096;
#endif
    const std::size_t pages = (arrays.layout.size() + page - 1) / page * page;
    EXPECT_DEATH(touch(data - 1), "SEGV|AddressSanitizer");
    EXPECT_DEATH(write(data - page), "SEGV|AddressSanitizer");
    // The rest of the last page is poisoned, the page after it inaccessible.
    EXPECT_DEATH(write(data + arrays.layout.size()), "use-after-poison");
    EXPECT_DEATH(touch(data + pages), "SEGV|AddressSanitizer");
}

TEST_F(PageBlockDeathTest, UsingABlockAfterItWentFaults)
{
    if (!grainstretch::guardedBlocks)
        GTEST_SKIP() << "only AddressSanitizer builds fence their blocks";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    BlockLayout layout;
    layout.add(3000);
    std::byte* stale = nullptr;
    {
        PageBlock block(layout);
        stale = block.data();
        write(stale);
    }
    EXPECT_DEATH(touch(stale), "SEGV|AddressSanitizer");
}

TEST_F(PageBlockDeathTest, ABlockLaidOutAnewFencesTheNewArrays)
{
    if (!grainstretch::guardedBlocks)
        GTEST_SKIP() << "only AddressSanitizer builds fence their blocks";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TwoArrays arrays(16392, 16392);
    BlockLayout other;
    const std::size_t firstAt = other.add(20000);
    const std::size_t secondAt = other.add(9000);
    ASSERT_TRUE(arrays.block.canHold(other));
    arrays.block.relayout(other);
    std::byte* data = arrays.block.data();
    // The old gap between the arrays now lies inside the new first array.
    write(data + arrays.firstAt + 16392);
    write(data + firstAt + 20000 - 1);
    EXPECT_DEATH(write(data + firstAt + 20000), "use-after-poison");
    EXPECT_DEATH(write(data + secondAt + 9000), "use-after-poison");
    EXPECT_DEATH(touch(data + other.size()), "use-after-poison");
}

TEST_F(PageBlockDeathTest, FencesLeftForTheFirstUseGoUpThenAndAfterEveryNewLayout)
{
    if (!grainstretch::guardedBlocks)
        GTEST_SKIP() << "only AddressSanitizer builds fence their blocks";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    BlockLayout layout;
    const std::size_t firstAt = layout.add(16392);
    layout.add(16392);
    PageBlock block(layout, PageBlock::Fences::onFirstUse);
    block.fenceForUse();
    block.fenceForUse(); // a second call changes nothing
    std::byte* data = block.data();
    write(data + firstAt + 16392 - 1);
    EXPECT_DEATH(write(data + firstAt + 16392), "use-after-poison");
    EXPECT_DEATH(touch(data + layout.size()), "use-after-poison");

    BlockLayout other;
    const std::size_t otherFirstAt = other.add(20000);
    other.add(9000);
    ASSERT_TRUE(block.canHold(other));
    block.relayout(other, PageBlock::Fences::onFirstUse);
    block.fenceForUse();
    write(data + firstAt + 16392); // the old gap, inside the new first array
    EXPECT_DEATH(write(data + otherFirstAt + 20000), "use-after-poison");
}

TEST_F(PageBlockDeathTest, ABlockLaidOutMuchSmallerKeepsTheRestOutOfBounds)
{
    if (!grainstretch::guardedBlocks)
        GTEST_SKIP() << "only AddressSanitizer builds fence their blocks";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    BlockLayout large;
    large.add(200000);
    PageBlock block(large, PageBlock::Fences::onFirstUse);
    block.fenceForUse();
    std::byte* data = block.data();
    write(data + 200000 - 1);

    BlockLayout small;
    const std::size_t at = small.add(3000);
    ASSERT_TRUE(block.canHold(small));
    block.relayout(small, PageBlock::Fences::onFirstUse);
    block.fenceForUse();
    write(data + at + 3000 - 1);
    EXPECT_DEATH(write(data + at + 3000), "use-after-poison");
    EXPECT_DEATH(touch(data + 100000), "use-after-poison");
    EXPECT_DEATH(write(data + 200000 - 1), "use-after-poison");
}
