#include "SineStages.h"

#include <cmath>

// On x86-64 with GCC or Clang the stages are compiled a second time for AVX2 with FMA and chosen at run time.
#if (defined(__x86_64__) || defined(_M_X64)) && (defined(__GNUC__) || defined(__clang__))
#define FXCORE_AVX2 1
#define FXCORE_INLINE inline __attribute__((always_inline))
#else
#define FXCORE_INLINE inline
#endif

namespace fxcore::detail
{

namespace
{

constexpr double halfPi = 1.5707963267948966;

// Both shapes are Taylor polynomials cut after a positive term, to t^13 and t^14: on [0, pi/2] they stay
// within 7e-10 of the function and reach a little past 1 at the quarter turn, where the clamp makes them
// exactly 1. The 1 - cos one is a polynomial of its own rather than 1 minus a sine, so that small inputs
// keep their precision instead of cancelling away.
//
// Which multiply-adds are fused is chosen here, never left to the compiler: then every block length, and
// every processor of a kind, gives the same samples.
template <bool fused>
FXCORE_INLINE double multiplyAdd(double a, double b, double c) noexcept
{
    if constexpr (fused)
        return std::fma(a, b, c);
    else
        return a * b + c;
}

template <bool fused>
FXCORE_INLINE double sinePolynomial(double t) noexcept
{
    const double t2 = t * t;
    double p = 1.0 / 6227020800.0;
    p = multiplyAdd<fused>(p, t2, -1.0 / 39916800.0);
    p = multiplyAdd<fused>(p, t2, 1.0 / 362880.0);
    p = multiplyAdd<fused>(p, t2, -1.0 / 5040.0);
    p = multiplyAdd<fused>(p, t2, 1.0 / 120.0);
    p = multiplyAdd<fused>(p, t2, -1.0 / 6.0);
    p = multiplyAdd<fused>(p, t2, 1.0);
    const double s = p * t;
    return 1.0 < s ? 1.0 : s;
}

template <bool fused>
FXCORE_INLINE double versinePolynomial(double t) noexcept
{
    const double t2 = t * t;
    double p = 1.0 / 87178291200.0;
    p = multiplyAdd<fused>(p, t2, -1.0 / 479001600.0);
    p = multiplyAdd<fused>(p, t2, 1.0 / 3628800.0);
    p = multiplyAdd<fused>(p, t2, -1.0 / 40320.0);
    p = multiplyAdd<fused>(p, t2, 1.0 / 720.0);
    p = multiplyAdd<fused>(p, t2, -1.0 / 24.0);
    p = multiplyAdd<fused>(p, t2, 1.0 / 2.0);
    const double v = p * t2;
    return 1.0 < v ? 1.0 : v;
}

// |x| * pi/2, stopping at a quarter turn. Written as selects, not std::min, so that the loops below
// compile to vector code.
FXCORE_INLINE double quarterTurnOf(double x) noexcept
{
    const double t = std::fabs(x) * halfPi;
    return halfPi < t ? halfPi : t;
}

template <bool fused>
FXCORE_INLINE void runStages(const SineStages& stages, double* __restrict x, int n) noexcept
{
    // Each stage runs over the whole block: the samples' long chains of dependent multiply-adds then
    // overlap instead of waiting on each other.
    for (int pass = 0; pass < stages.fullPasses; ++pass)
        for (int i = 0; i < n; ++i)
            x[i] = std::copysign(sinePolynomial<fused>(quarterTurnOf(x[i])), x[i]);

    if (!(stages.blend > 0.0))
        return;
    const double blend = stages.blend;
    const double keep = 1.0 - blend;
    if (stages.boost)
        for (int i = 0; i < n; ++i)
            x[i] = multiplyAdd<fused>(
                x[i], keep, std::copysign(sinePolynomial<fused>(quarterTurnOf(x[i])), x[i]) * blend);
    else
        for (int i = 0; i < n; ++i)
            x[i] = multiplyAdd<fused>(
                x[i], keep, std::copysign(versinePolynomial<fused>(quarterTurnOf(x[i])), x[i]) * blend);
}

#if FXCORE_AVX2
__attribute__((target("avx2,fma"))) void runStagesForAvx2(const SineStages& stages, double* x, int n) noexcept
{
    runStages<true>(stages, x, n);
}

bool detectAvx2() noexcept
{
    __builtin_cpu_init(); // this runs among the static initialisers
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

// Decided once when the library loads, so the audio thread never waits on a first-use guard.
const bool hasAvx2 = detectAvx2();
#endif

} // namespace

void runSineStages(const SineStages& stages, double* x, int n) noexcept
{
#if FXCORE_AVX2
    if (hasAvx2)
        return runStagesForAvx2(stages, x, n);
#endif
    runStages<false>(stages, x, n);
}

void runSineStagesForAnyProcessor(const SineStages& stages, double* x, int n) noexcept
{
    runStages<false>(stages, x, n);
}

double sineOfQuarterTurn(double t) noexcept
{
    return sinePolynomial<false>(t);
}

double versineOfQuarterTurn(double t) noexcept
{
    return versinePolynomial<false>(t);
}

} // namespace fxcore::detail
