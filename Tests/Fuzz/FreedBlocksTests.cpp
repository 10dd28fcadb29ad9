// The fuzzers' hook that gives back the pages of large freed blocks: the pages go, and a use of the block is
// still reported as a use after free.

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
constexpr std::size_t blockBytes = 8 << 20;

std::size_t residentPages(const char* block, std::size_t bytes)
{
    const auto page = (std::size_t)sysconf(_SC_PAGESIZE);
    const auto first = ((std::uintptr_t)block + page - 1) / page * page;
    const auto count = ((std::uintptr_t)block + bytes - first) / page;
    std::vector<unsigned char> pages(count);
    EXPECT_EQ(mincore(reinterpret_cast<void*>(first), count * page, pages.data()), 0);
    std::size_t resident = 0;
    for (const auto p : pages)
        resident += p & 1u;
    return resident;
}
} // namespace

TEST(FreedBlocks, ALargeFreedBlockGivesItsPagesBack)
{
    auto* block = static_cast<char*>(std::malloc(blockBytes));
    std::memset(block, 1, blockBytes);
    EXPECT_GT(residentPages(block, blockBytes), blockBytes / 2 / (std::size_t)sysconf(_SC_PAGESIZE));
    std::free(block);
    // The block waits in the quarantine, its address range still mapped; its first page holds the record of
    // the free.
    EXPECT_LE(residentPages(block, blockBytes), 1u);
}

TEST(FreedBlocksDeathTest, AUseOfALargeFreedBlockIsStillReported)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto* block = static_cast<char*>(std::malloc(blockBytes));
            std::memset(block, 1, blockBytes);
            std::free(block);
            std::exit(static_cast<const volatile char*>(block)[blockBytes / 2]);
        },
        "heap-use-after-free");
}
