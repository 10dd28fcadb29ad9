#pragma once

// Counts heap allocations made by this program while counting is switched on: every global
// operator new, and (except under AddressSanitizer, which owns malloc itself) malloc, calloc and
// realloc.

namespace allocationcounter
{

void start();
long stop(); // returns the number of allocations since start()

} // namespace allocationcounter
