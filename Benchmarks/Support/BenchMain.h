#pragma once

// What a benchmark program may add to the main every benchmark program shares.

#include <functional>

namespace benchsupport
{
/** Has `report` run once every benchmark has run (a program's own summary of the results). Call it while
    registering the program's benchmarks, during static initialisation. */
bool reportAfterRun(std::function<void()> report);
} // namespace benchsupport
