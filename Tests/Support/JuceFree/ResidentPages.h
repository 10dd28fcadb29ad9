#pragma once

// How much of a range of memory the system holds in RAM (POSIX only).

#include <cstddef>

namespace testsupport
{
#if !defined(_WIN32)
/** The pages wholly inside [from, from + bytes) that are resident; a failed query is reported as a test
    failure. */
std::size_t residentPages(const void* from, std::size_t bytes);
#endif
} // namespace testsupport
