#pragma once

#include <array>
#include <cmath>
#include <cstring>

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

inline constexpr int PADDED_TAPS = 12; // three SIMD groups of four; the last two entries stay 0

/** The ten tap weights (entries 10 and 11 are padding). */
struct alignas(16) Weights
{
    std::array<float, PADDED_TAPS> w{};
    float& operator[](size_t t) noexcept { return w[t]; }
    float operator[](size_t t) const noexcept { return w[t]; }
};
using Table = std::array<float, PADDED_TAPS>;

namespace detail
{
// cos and sin of pi k / 5 for the taps k = -4 .. 5, and (-1)^k.
inline constexpr Table COS_K{-0.80901699437494742f,
                             -0.30901699437494742f,
                             0.30901699437494742f,
                             0.80901699437494742f,
                             1.0f,
                             0.80901699437494742f,
                             0.30901699437494742f,
                             -0.30901699437494742f,
                             -0.80901699437494742f,
                             -1.0f,
                             0.0f,
                             0.0f};
inline constexpr Table SIN_K{-0.58778525229247314f,
                             -0.95105651629515357f,
                             -0.95105651629515357f,
                             -0.58778525229247314f,
                             0.0f,
                             0.58778525229247314f,
                             0.95105651629515357f,
                             0.95105651629515357f,
                             0.58778525229247314f,
                             0.0f,
                             0.0f,
                             0.0f};
// cos and sin of pi (1 - k) / 5, for reads in the upper half between two frames.
inline constexpr Table COS_M{-1.0f,
                             -0.80901699437494742f,
                             -0.30901699437494742f,
                             0.30901699437494742f,
                             0.80901699437494742f,
                             1.0f,
                             0.80901699437494742f,
                             0.30901699437494742f,
                             -0.30901699437494742f,
                             -0.80901699437494742f,
                             0.0f,
                             0.0f};
inline constexpr Table SIN_M{0.0f,
                             0.58778525229247314f,
                             0.95105651629515357f,
                             0.95105651629515357f,
                             0.58778525229247314f,
                             0.0f,
                             -0.58778525229247314f,
                             -0.95105651629515357f,
                             -0.95105651629515357f,
                             -0.58778525229247314f,
                             0.0f,
                             0.0f};
inline constexpr Table SIGN_K{1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 0.0f, 0.0f};
// The distance of the tap from frame i0, minus k: tap t is frame i0 + t - 4 (padding kept away from 0).
alignas(16) inline constexpr std::array<double, PADDED_TAPS> TAP_D{-4.0, -3.0, -2.0, -1.0, 0.0, 1.0,
                                                                   2.0,  3.0,  4.0,  5.0,  6.0, 7.0};
using Float4 = float __attribute__((vector_size(16)));

inline Float4 load4(const float* p) noexcept
{
    Float4 v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

// 5 / pi^2, with pi and 1 / pi^2 in single precision as the direct form uses them.
inline constexpr float SCALE = 5.0f * 0.101321176f;

/** sin and cos of x for |x| <= pi / 10, to about 1e-10 (far below float precision); T is double or a vector
    of doubles. */
template <typename T>
inline void sinCosSmall(T x, T& s, T& c) noexcept
{
    const T x2 = x * x;
    s = x *
        (1.0 + x2 * (-1.6666666666666666e-1 + x2 * (8.3333333333333332e-3 + x2 * -1.9841269841269841e-4)));
    c = 1.0 + x2 * (-0.5 + x2 * (4.1666666666666664e-2 +
                                 x2 * (-1.3888888888888889e-3 + x2 * 2.4801587301587302e-5)));
}
} // namespace detail

/** What the weights of a read share: 5 sin(pi f) / pi^2 and the sine and cosine of the angle measured from
    the nearer frame (negated above f = 0.5). */
struct Angle
{
    float a = 0.0f, s = 0.0f, c = 0.0f;
};

/** The angles of two reads at once (fractions as in computeWeights); each is exactly what it would be
    alone. */
inline void computeAngles(double fraction0, double fraction1, Angle& angle0, Angle& angle1) noexcept
{
    using Double2 = double __attribute__((vector_size(16)));
    using Float2 = float __attribute__((vector_size(8)));
    using Mask2 = long long __attribute__((vector_size(16)));
    // The angle is measured from the nearer frame (i0 below f = 0.5, i0 + 1 above); then no tap's
    // sin(pi d / 5) comes from a difference of nearly equal terms, and single precision suffices for the
    // taps.
    const Double2 f{fraction0, fraction1};
    const Double2 half{0.5, 0.5}, one{1.0, 1.0};
    const Mask2 upper = (Mask2)(f > half);
    const Double2 nearer = (Double2)(((Mask2)f & ~upper) | ((Mask2)(one - f) & upper));
    const Double2 x = Double2{0.62831853071795865, 0.62831853071795865} * nearer; // |x| <= pi / 10
    Double2 sx, cx;
    detail::sinCosSmall(x, sx, cx);
    const Double2 sx2 = sx * sx;
    const Double2 scale{(double)detail::SCALE, (double)detail::SCALE};
    const Double2 five{5.0, 5.0}, twenty{-20.0, -20.0}, sixteen{16.0, 16.0};
    const Float2 a = __builtin_convertvector(scale * sx * (five + sx2 * (twenty + sixteen * sx2)), Float2);
    // lower: sin(x - a_k) = sin x cos a_k - cos x sin a_k; upper: sin(a_m - x) with a_m = pi (1 - k) / 5.
    const Mask2 flip = upper & Mask2{(long long)0x8000000000000000ULL, (long long)0x8000000000000000ULL};
    const Float2 s = __builtin_convertvector((Double2)((Mask2)sx ^ flip), Float2);
    const Float2 c = __builtin_convertvector((Double2)((Mask2)cx ^ flip), Float2);
    angle0 = {a[0], s[0], c[0]};
    angle1 = {a[1], s[1], c[1]};
}

/** Weights of the taps i0 - 4 .. i0 + 5 for a read at fractional offset `fraction` = p - i0 (0 <= fraction <
    1), from its angle. */
inline void computeWeights(double fraction, const Angle& angle, Weights& w) noexcept
{
    // Within these offsets of a frame the read is that frame to far better than float precision (and d * d
    // below must not underflow).
    if (fraction < 1.0e-15 || fraction > 1.0 - 1.0e-15)
    {
        w.w.fill(0.0f);
        w[(size_t)(fraction < 0.5 ? ZERO_TAP : ZERO_TAP + 1)] = 1.0f;
        return;
    }

    const bool lower = fraction <= 0.5;
    const float a = angle.a, s = angle.s, c = angle.c;
    const auto& cosTable = lower ? detail::COS_K : detail::COS_M;
    const auto& sinTable = lower ? detail::SIN_K : detail::SIN_M;

    // d = f - k is formed in double and rounded once, as a direct evaluation would (two taps per double
    // vector); the rest runs four taps at a time.
    using detail::Float4;
    using Double2 = double __attribute__((vector_size(16)));
    using Double4 = double __attribute__((vector_size(32)));
    const Double2 f2{fraction, fraction};
    for (size_t g = 0; g < PADDED_TAPS; g += 4)
    {
        Double2 k01, k23;
        std::memcpy(&k01, detail::TAP_D.data() + g, sizeof(k01));
        std::memcpy(&k23, detail::TAP_D.data() + g + 2, sizeof(k23));
        const Double4 d = __builtin_shufflevector(f2 - k01, f2 - k23, 0, 1, 2, 3);
        const Float4 dg = __builtin_convertvector(d, Float4);
        const Float4 v = a * detail::load4(detail::SIGN_K.data() + g) *
                         (s * detail::load4(cosTable.data() + g) - c * detail::load4(sinTable.data() + g)) /
                         (dg * dg);
        std::memcpy(w.w.data() + g, &v, sizeof(v));
    }
}

/** Weights of the taps i0 - 4 .. i0 + 5 for a read at fractional offset `fraction` = p - i0 (0 <= fraction <
    1). */
inline void computeWeights(double fraction, Weights& w) noexcept
{
    Angle angle, unused;
    computeAngles(fraction, fraction, angle, unused);
    computeWeights(fraction, angle, w);
}

namespace detail
{
/** The products of ten values and the weights, summed per lane: lanes hold taps {0, 4, 8}, {1, 5, 9},
    {2, 6} and {3, 7}. Reads exactly ten values. */
inline Float4 laneSums(const float* values, const Weights& w) noexcept
{
    using Float2 = float __attribute__((vector_size(8)));
    Float2 pair;
    std::memcpy(&pair, values + 8, sizeof(pair));
    const Float4 last = __builtin_shufflevector(pair, Float2{}, 0, 1, 2, 3);
    return (load4(values) * load4(w.w.data()) + load4(values + 4) * load4(w.w.data() + 4)) +
           last * load4(w.w.data() + 8);
}
} // namespace detail

/** The sum of ten consecutive values times the weights. */
inline float apply(const float* values, const Weights& w) noexcept
{
    const detail::Float4 p = detail::laneSums(values, w);
    return (p[0] + p[2]) + (p[1] + p[3]);
}

/** apply() for two channels at once; each result is bit for bit what apply() gives for it. */
inline void applyPair(const float* valuesA, const float* valuesB, const Weights& w, float& resultA,
                      float& resultB) noexcept
{
    using detail::Float4;
    const Float4 pa = detail::laneSums(valuesA, w);
    const Float4 pb = detail::laneSums(valuesB, w);
    const Float4 u =
        __builtin_shufflevector(pa, pb, 0, 1, 4, 5) + __builtin_shufflevector(pa, pb, 2, 3, 6, 7);
    const Float4 v = u + __builtin_shufflevector(u, u, 1, 0, 3, 2);
    resultA = v[0];
    resultB = v[2];
}
} // namespace lanczos
