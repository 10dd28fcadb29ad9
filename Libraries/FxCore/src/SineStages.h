#pragma once

namespace fxcore::detail
{

// The memoryless part of the density shaper: `fullPasses` sine clips, then one more stage blended in by
// `blend` (a sine clip when `boost`, else the 1 - cos "starve").
struct SineStages
{
    int fullPasses = 0;
    double blend = 0.0;
    bool boost = false;
};

// Runs the stages over x[0 .. n) in place. Each stage takes |x| * pi/2, stopping at a quarter turn, so the
// curve is odd, never decreasing, and flat beyond +-1 from the first clip on. On x86-64 processors with AVX2
// and FMA it runs four samples at a time, elsewhere two; either way each stage is within 1e-9 of the exact
// function.
void runSineStages(const SineStages& stages, double* x, int n) noexcept;

// The same without the AVX2 path, as any x86-64 processor runs it (for the tests).
void runSineStagesForAnyProcessor(const SineStages& stages, double* x, int n) noexcept;

// The two shapes on a quarter turn t in [0, pi/2], exposed for the tests: sin t, and 1 - cos t.
double sineOfQuarterTurn(double t) noexcept;
double versineOfQuarterTurn(double t) noexcept;

} // namespace fxcore::detail
