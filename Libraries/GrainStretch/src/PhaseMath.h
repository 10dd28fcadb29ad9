// Phase and complex arithmetic of the stretcher: turns, fast unit rotations and arguments (scalar and
// four lanes), complex products and the clamps its requests go through.

#pragma once

#include "grainstretch/GrainStretch.h"

#include "Simd.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <complex>

namespace grainstretch::detail
{
using Complex = std::complex<float>;

constexpr double twoPi = 6.283185307179586476925286766559;

// A phase in turns wrapped to [-1/2, 1/2).
inline float wrapTurns(float turns)
{
    return turns - std::floor(turns + 0.5f);
}

// e^(2 pi i t) for |t| <= 1 turn, to within about 3e-7: quarter turns taken out exactly, then Taylor
// series over the remaining eighth of a turn either side.
inline std::complex<float> unitTurn(float t)
{
    const float quarters = std::floor(4.0f * t + 0.5f);
    const float y = 6.28318530718f * (t - 0.25f * quarters);
    const float y2 = y * y;
    const float s = y * (1.0f + y2 * (-1.0f / 6.0f + y2 * (1.0f / 120.0f + y2 * (-1.0f / 5040.0f))));
    const float c =
        1.0f + y2 * (-0.5f + y2 * (1.0f / 24.0f + y2 * (-1.0f / 720.0f + y2 * (1.0f / 40320.0f))));
    // Quarter 0 to 3 (mod 4), found without an integer conversion so that a NaN phase stays harmless.
    const float quarter = quarters - 4.0f * std::floor(0.25f * quarters);
    if (quarter == 1.0f)
        return {-s, c};
    if (quarter == 2.0f)
        return {-c, -s};
    if (quarter == 3.0f)
        return {s, -c};
    return {c, s};
}

// atan2 to within about 1e-7 rad (odd polynomial for atan on [0, 1], then octant folding).
inline float fastAtan2(float y, float x)
{
    const float ax = std::abs(x);
    const float ay = std::abs(y);
    const float big = std::max(ax, ay);
    if (big == 0.0f)
        return 0.0f;
    const float t = std::min(ax, ay) / big;
    const float t2 = t * t;
    float a = -0.0040540580f;
    a = a * t2 + 0.0218612288f;
    a = a * t2 - 0.0559098861f;
    a = a * t2 + 0.0964200441f;
    a = a * t2 - 0.1390853351f;
    a = a * t2 + 0.1994653599f;
    a = a * t2 - 0.3332985605f;
    a = a * t2 + 0.9999993329f;
    a *= t;
    if (ay > ax)
        a = 1.5707963268f - a;
    if (x < 0.0f)
        a = 3.1415926536f - a;
    return y < 0.0f ? -a : a;
}

// Argument in turns.
inline float fastArgTurns(Complex z)
{
    return fastAtan2(z.imag(), z.real()) * static_cast<float>(1.0 / twoPi);
}

#if GRAINSTRETCH_VECTORS
// Four lanes of wrapTurns, unitTurn and fastArgTurns.
inline simd::F4 wrapTurns(simd::F4 turns)
{
    return turns - simd::floor(turns + simd::broadcast(0.5f));
}

inline void unitTurn(simd::F4 t, simd::F4& re, simd::F4& im)
{
    using namespace simd;
    const F4 quarters = simd::floor(broadcast(4.0f) * t + broadcast(0.5f));
    const F4 y = broadcast(6.28318530718f) * (t - broadcast(0.25f) * quarters);
    const F4 y2 = y * y;
    const F4 s =
        y * (broadcast(1.0f) + y2 * (broadcast(-1.0f / 6.0f) +
                                     y2 * (broadcast(1.0f / 120.0f) + y2 * broadcast(-1.0f / 5040.0f))));
    const F4 c =
        broadcast(1.0f) +
        y2 * (broadcast(-0.5f) + y2 * (broadcast(1.0f / 24.0f) +
                                       y2 * (broadcast(-1.0f / 720.0f) + y2 * broadcast(1.0f / 40320.0f))));
    // Quarter q: (c, s), (-s, c), (-c, -s), (s, -c) for q = 0, 1, 2, 3 (mod 4).
    const I4 q = __builtin_convertvector(quarters, I4) & 3;
    const I4 swap = (q & 1) != 0;
    const F4 r = select(swap, s, c);
    const F4 i = select(swap, c, s);
    const I4 signBit = I4{INT_MIN, INT_MIN, INT_MIN, INT_MIN};
    re = reinterpret_cast<F4>(reinterpret_cast<I4>(r) ^ ((((q + 1) & 2) != 0) & signBit));
    im = reinterpret_cast<F4>(reinterpret_cast<I4>(i) ^ (((q & 2) != 0) & signBit));
}

inline simd::F4 atan2Turns(simd::F4 y, simd::F4 x)
{
    using namespace simd;
    const F4 ax = simd::abs(x), ay = simd::abs(y);
    const F4 big = simd::max(ax, ay);
    const F4 t = select(big > broadcast(0.0f), simd::min(ax, ay) / big, broadcast(0.0f));
    const F4 t2 = t * t;
    F4 a = broadcast(-0.0040540580f);
    a = a * t2 + broadcast(0.0218612288f);
    a = a * t2 + broadcast(-0.0559098861f);
    a = a * t2 + broadcast(0.0964200441f);
    a = a * t2 + broadcast(-0.1390853351f);
    a = a * t2 + broadcast(0.1994653599f);
    a = a * t2 + broadcast(-0.3332985605f);
    a = a * t2 + broadcast(0.9999993329f);
    a = a * t;
    a = select(ay > ax, broadcast(1.5707963268f) - a, a);
    a = select(x < broadcast(0.0f), broadcast(3.1415926536f) - a, a);
    a = select(y < broadcast(0.0f), -a, a);
    return a * broadcast(static_cast<float>(1.0 / twoPi));
}
#endif

// Plain complex product (std::complex's operator* also guards against inf/NaN, which keeps the
// loops below from vectorising).
inline Complex multiply(Complex a, Complex b)
{
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

// Element-wise out[n] = a[n] * b[n] over interleaved complex arrays.
inline void multiplyInto(Complex* out, const Complex* a, const Complex* b, int count)
{
    auto* o = reinterpret_cast<float*>(out);
    const auto* x = reinterpret_cast<const float*>(a);
    const auto* y = reinterpret_cast<const float*>(b);
    for (int n = 0; n < count; ++n)
    {
        const float ar = x[2 * n], ai = x[2 * n + 1], br = y[2 * n], bi = y[2 * n + 1];
        o[2 * n] = ar * br - ai * bi;
        o[2 * n + 1] = ar * bi + ai * br;
    }
}

inline double clampPitch(double pitch)
{
    if (!(pitch == pitch))
        return 1.0;
    return std::clamp(pitch, minPitch, maxPitch);
}

inline long long roundToFrame(double position)
{
    constexpr double limit = 4.0e18;
    return std::llround(std::clamp(position, -limit, limit));
}

inline int clampToInt(long long value)
{
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}
} // namespace grainstretch::detail
