// The fuzzers' hook that gives back the pages of large freed blocks: the pages go, and a use of the block is
// still reported as a use after free.

#include "ResidentPages.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace
{
constexpr std::size_t blockBytes = 8 << 20;
} // namespace

TEST(FreedBlocks, ALargeFreedBlockGivesItsPagesBack)
{
    using testsupport::residentPages;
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
