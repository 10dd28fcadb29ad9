// Tables shared by every instance with the same hop.

#pragma once

#include "Fft.h"

#include <vector>

namespace grainstretch::detail
{
// Tables every instance with the same hop shares: the transform (only read while transforming) and the
// two windows. Built once per hop size, on first use, and kept for the life of the process.
struct SharedTables
{
    explicit SharedTables(int log2Hop);

    SharedTables(const SharedTables&) = delete;
    SharedTables& operator=(const SharedTables&) = delete;

    const Fft fft;
    std::vector<float> analysisWindow;
    std::vector<float> synthesisWindow;
};

constexpr int minLog2Hop = 3;
constexpr int maxLog2Hop = 15;

/** The tables for this hop, built on first use (under a lock: creation runs on loading threads). */
const SharedTables& sharedTables(int log2Hop);
} // namespace grainstretch::detail
