#pragma once

#include <array>
#include <cmath>

/** Ten-tap Lanczos kernel (a = 5) for reading a sample between its frames.

    A read at position p uses the frames i0 - 4 to i0 + 5 with i0 = floor(p); the tap of frame i0 + k sits at
    distance d = p - i0 - k and weighs 5 sin(pi d) sin(pi d / 5) / (pi d)^2 (1 at d = 0). The weights are
    not normalised.

    All ten distances share one fractional part f = p - i0, so one sine and one cosine per read give all the
    weights: sin(pi (f - k)) = (-1)^k sin(pi f), and sin(pi (f - k) / 5) follows by angle subtraction from
    sin and cos of x = pi f / 5 (or of pi (1 - f) / 5 above f = 0.5, measured from the next frame, so that the
    nearest tap never loses precision to cancellation). With |x| <= pi / 10 both are short polynomials, and
    sin(pi f) is the quintuple angle of x. The weights agree with the direct evaluation in single precision
    to well within 1e-6. */
namespace lanczos
{
inline constexpr int NUM_TAPS = 10;
inline constexpr int FIRST_TAP = -4; // taps k = -4 .. 5
inline constexpr int ZERO_TAP = -FIRST_TAP;

using Weights = std::array<float, NUM_TAPS>;
using Table = std::array<double, NUM_TAPS>;

namespace detail
{
// cos and sin of pi k / 5 for the taps k = -4 .. 5, and (-1)^k.
inline constexpr Table COS_K{-0.80901699437494742, -0.30901699437494742, 0.30901699437494742, 0.80901699437494742,
                             1.0,                  0.80901699437494742,  0.30901699437494742, -0.30901699437494742,
                             -0.80901699437494742, -1.0};
inline constexpr Table SIN_K{-0.58778525229247314, -0.95105651629515357, -0.95105651629515357, -0.58778525229247314,
                             0.0,                  0.58778525229247314,  0.95105651629515357,  0.95105651629515357,
                             0.58778525229247314,  0.0};
// cos and sin of pi (1 - k) / 5, for reads in the upper half between two frames.
inline constexpr Table COS_M{-1.0,                 -0.80901699437494742, -0.30901699437494742, 0.30901699437494742,
                             0.80901699437494742,  1.0,                  0.80901699437494742,  0.30901699437494742,
                             -0.30901699437494742, -0.80901699437494742};
inline constexpr Table SIN_M{0.0,                 0.58778525229247314,  0.95105651629515357,  0.95105651629515357,
                             0.58778525229247314, 0.0,                  -0.58778525229247314, -0.95105651629515357,
                             -0.95105651629515357, -0.58778525229247314};
inline constexpr Weights SIGN_K{1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f};
// 5 / pi^2, with pi and 1 / pi^2 in single precision as the direct form uses them.
inline constexpr float SCALE = 5.0f * 0.101321176f;

/** sin and cos of x for |x| < 0.32, exact to double precision. */
inline void sinCosSmall(double x, double& s, double& c) noexcept
{
    const double x2 = x * x;
    s = x * (1.0 + x2 * (-1.0 / 6.0 +
                         x2 * (1.0 / 120.0 +
                               x2 * (-1.0 / 5040.0 + x2 * (1.0 / 362880.0 + x2 * (-1.0 / 39916800.0 +
                                                                                   x2 / 6227020800.0))))));
    c = 1.0 + x2 * (-0.5 + x2 * (1.0 / 24.0 +
                                 x2 * (-1.0 / 720.0 +
                                       x2 * (1.0 / 40320.0 + x2 * (-1.0 / 3628800.0 + x2 / 479001600.0)))));
}
} // namespace detail

/** Weights of the taps i0 - 4 .. i0 + 5 for a read at fractional offset `fraction` = p - i0 (0 <= fraction < 1). */
inline void computeWeights(double fraction, Weights& w) noexcept
{
    // Within these offsets of a frame the read is that frame to far better than float precision (and d * d
    // below must not underflow).
    if (fraction < 1.0e-15 || fraction > 1.0 - 1.0e-15)
    {
        w.fill(0.0f);
        w[(size_t)(fraction < 0.5 ? ZERO_TAP : ZERO_TAP + 1)] = 1.0f;
        return;
    }

    // The angle is measured from the nearer frame (i0 below f = 0.5, i0 + 1 above).
    const bool lower = fraction <= 0.5;
    const double x = 0.62831853071795865 * (lower ? fraction : 1.0 - fraction); // |x| <= pi / 10
    double sx, cx;
    detail::sinCosSmall(x, sx, cx);
    const double sx2 = sx * sx;
    const double sinPiF = sx * (5.0 + sx2 * (-20.0 + 16.0 * sx2)); // sin(5x) = sin(pi f)
    const float a = (float)(detail::SCALE * sinPiF);

    const auto& cosTable = lower ? detail::COS_K : detail::COS_M;
    const auto& sinTable = lower ? detail::SIN_K : detail::SIN_M;
    const double sign = lower ? 1.0 : -1.0;
    for (int t = 0; t < NUM_TAPS; ++t)
    {
        // lower: sin(x - a_k) = sin x cos a_k - cos x sin a_k; upper: sin(a_m - x) with a_m = pi (1 - k) / 5.
        const double sinFifth = sign * (sx * cosTable[(size_t)t] - cx * sinTable[(size_t)t]);
        const float d = (float)(fraction - (double)(t + FIRST_TAP));
        w[(size_t)t] = a * detail::SIGN_K[(size_t)t] * (float)sinFifth / (d * d);
    }
}

/** The sum of ten consecutive values times the weights. */
inline float apply(const float* values, const Weights& w) noexcept
{
    float sum = 0.0f;
    for (int t = 0; t < NUM_TAPS; ++t)
        sum += w[(size_t)t] * values[t];
    return sum;
}
} // namespace lanczos
