#pragma once

#include <array>
#include <cmath>

/** Ten-tap Lanczos kernel (a = 5) for reading a sample between its frames.

    A read at position p uses the frames i0 - 4 to i0 + 5 with i0 = floor(p); the tap of frame i0 + k sits at
    distance d = p - i0 - k and weighs 5 sin(pi d) sin(pi d / 5) / (pi d)^2 (1 at d = 0). The weights are
    not normalised.

    All ten distances share one fractional part f = p - i0, so the weights need only three sines per read:
    sin(pi (f - k)) = (-1)^k sin(pi f), and sin(pi (f - k) / 5) follows from sin and cos of pi f / 5 by
    angle subtraction. Those two are short polynomials (|pi f / 5| < 0.63), and sin(pi f) is the quintuple
    angle of sin(pi f / 5). */
namespace lanczos
{
inline constexpr int NUM_TAPS = 10;
inline constexpr int FIRST_TAP = -4; // taps k = -4 .. 5
inline constexpr int ZERO_TAP = -FIRST_TAP;

using Weights = std::array<float, NUM_TAPS>;

namespace detail
{
// cos(pi k / 5) and sin(pi k / 5) for k = -4 .. 5, and (-1)^k.
inline constexpr Weights COS_K{-0.80901699437494742f, -0.30901699437494742f, 0.30901699437494742f,
                               0.80901699437494742f,  1.0f,                  0.80901699437494742f,
                               0.30901699437494742f,  -0.30901699437494742f, -0.80901699437494742f,
                               -1.0f};
inline constexpr Weights SIN_K{-0.58778525229247314f, -0.95105651629515357f, -0.95105651629515357f,
                               -0.58778525229247314f, 0.0f,
                               0.58778525229247314f,  0.95105651629515357f,  0.95105651629515357f,
                               0.58778525229247314f,  0.0f};
inline constexpr Weights SIGN_K{1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f};
// 5 / pi^2, with pi and 1 / pi^2 in single precision as the direct form uses them.
inline constexpr float SCALE = 5.0f * 0.101321176f;
} // namespace detail

/** Weights of the taps i0 - 4 .. i0 + 5 for a read at fractional offset `fraction` = p - i0 (0 <= fraction < 1). */
inline void computeWeights(double fraction, Weights& w) noexcept
{
    // Below this offset the read is the frame itself to far better than float precision (and d * d must not
    // underflow).
    if (fraction < 1.0e-15)
    {
        w.fill(0.0f);
        w[ZERO_TAP] = 1.0f;
        return;
    }

    // theta = pi f / 5 in [0, 0.63): Taylor series to the 11th / 12th power are exact far below float precision.
    const double theta = 0.62831853071795865 * fraction;
    const double t2 = theta * theta;
    const double s5 =
        theta *
        (1.0 + t2 * (-1.0 / 6.0 +
                     t2 * (1.0 / 120.0 +
                           t2 * (-1.0 / 5040.0 + t2 * (1.0 / 362880.0 + t2 * (-1.0 / 39916800.0))))));
    const double c5 =
        1.0 + t2 * (-0.5 + t2 * (1.0 / 24.0 +
                                 t2 * (-1.0 / 720.0 + t2 * (1.0 / 40320.0 +
                                                            t2 * (-1.0 / 3628800.0 + t2 / 479001600.0)))));
    const double s2 = s5 * s5;
    const double s1 = s5 * (5.0 + s2 * (-20.0 + 16.0 * s2)); // sin(5 theta) = sin(pi f)

    const float a = (float)(detail::SCALE * s1);
    const float sf = (float)s5;
    const float cf = (float)c5;

    for (int t = 0; t < NUM_TAPS; ++t)
    {
        const float d = (float)(fraction - (double)(t + FIRST_TAP));
        const float sinFifth = sf * detail::COS_K[(size_t)t] - cf * detail::SIN_K[(size_t)t];
        w[(size_t)t] = a * detail::SIGN_K[(size_t)t] * sinFifth / (d * d);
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
