/*
 * Counts how many pages of a memory range are resident, by asking mincore about the whole pages
 * the range contains.
 */
#include "ResidentPages.h"

#if !defined(_WIN32)
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace testsupport
{
std::size_t residentPages(const void* from, std::size_t bytes)
{
    const auto page = (std::uintptr_t)sysconf(_SC_PAGESIZE);
    // The start rounds up and the end rounds down: with 4096-byte pages, 10000 bytes from 5000
    // span 8192 to 12288, which is one page.
    const auto first = ((std::uintptr_t)from + page - 1) / page * page;
    const auto end = ((std::uintptr_t)from + bytes) / page * page;
    if (end <= first)
        return 0;
    std::vector<unsigned char> pages((end - first) / page);
    if (mincore(reinterpret_cast<void*>(first), end - first, pages.data()) != 0)
    {
        ADD_FAILURE() << "mincore failed";
        return 0;
    }
    std::size_t resident = 0;
    for (const auto p : pages)
        resident += p & 1u;
    return resident;
}
} // namespace testsupport
#endif
