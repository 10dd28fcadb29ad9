#pragma once

// Four floats processed together: a native vector where the compiler offers vector extensions (GCC,
// Clang, MinGW), a plain array otherwise (same results, one lane at a time). Defining
// GRAINSTRETCH_NO_VECTORS selects the plain arrays, and the stretcher's scalar paths, everywhere.

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace grainstretch::simd
{

#if (defined(__GNUC__) || defined(__clang__)) && !defined(GRAINSTRETCH_NO_VECTORS)
#define GRAINSTRETCH_VECTORS 1
typedef float F4 __attribute__((vector_size(16)));
typedef int I4 __attribute__((vector_size(16))); // lane masks: all bits set or none

inline F4 broadcast(float x)
{
    return F4{x, x, x, x};
}

inline F4 reverse(F4 a)
{
    return __builtin_shufflevector(a, a, 3, 2, 1, 0);
}

// (a0, b0, a1, b1) and (a2, b2, a3, b3).
inline F4 interleaveLow(F4 a, F4 b)
{
    return __builtin_shufflevector(a, b, 0, 4, 1, 5);
}

inline F4 interleaveHigh(F4 a, F4 b)
{
    return __builtin_shufflevector(a, b, 2, 6, 3, 7);
}

// (a0, a2, b0, b2) and (a1, a3, b1, b3).
inline F4 evens(F4 a, F4 b)
{
    return __builtin_shufflevector(a, b, 0, 2, 4, 6);
}

inline F4 odds(F4 a, F4 b)
{
    return __builtin_shufflevector(a, b, 1, 3, 5, 7);
}

// (a0 b0 c0 d0), (a1 b1 c1 d1), ... into out[0..3].
inline void transpose(F4 a, F4 b, F4 c, F4 d, F4 out[4])
{
    const F4 t0 = interleaveLow(a, b);
    const F4 t1 = interleaveHigh(a, b);
    const F4 t2 = interleaveLow(c, d);
    const F4 t3 = interleaveHigh(c, d);
    out[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    out[1] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    out[2] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    out[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}
// Lane-wise mask ? a : b.
inline F4 select(I4 mask, F4 a, F4 b)
{
    return reinterpret_cast<F4>((reinterpret_cast<I4>(a) & mask) | (reinterpret_cast<I4>(b) & ~mask));
}

inline F4 min(F4 a, F4 b)
{
    return select(a < b, a, b);
}

inline F4 max(F4 a, F4 b)
{
    return select(a > b, a, b);
}

inline F4 abs(F4 a)
{
    return reinterpret_cast<F4>(reinterpret_cast<I4>(a) & I4{0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff});
}

// For |a| < 2^31.
inline F4 floor(F4 a)
{
    const F4 truncated = __builtin_convertvector(__builtin_convertvector(a, I4), F4);
    return truncated + __builtin_convertvector(truncated > a, F4); // true lanes are -1
}

inline F4 sqrt(F4 a)
{
#if defined(__SSE2__)
    return _mm_sqrt_ps(a);
#else
    return F4{std::sqrt(a[0]), std::sqrt(a[1]), std::sqrt(a[2]), std::sqrt(a[3])};
#endif
}

// Bit i set when lane i of the mask is set.
inline int bits(I4 mask)
{
#if defined(__SSE2__)
    return _mm_movemask_ps(reinterpret_cast<__m128>(mask));
#else
    return (mask[0] & 1) | (mask[1] & 2) | (mask[2] & 4) | (mask[3] & 8);
#endif
}
#else
#define GRAINSTRETCH_VECTORS 0
struct F4
{
    float v[4];
    float& operator[](int i) { return v[i]; }
    float operator[](int i) const { return v[i]; }
};

inline F4 broadcast(float x)
{
    return F4{{x, x, x, x}};
}

template <typename Op>
inline F4 lanes(F4 a, F4 b, Op op)
{
    return F4{{op(a[0], b[0]), op(a[1], b[1]), op(a[2], b[2]), op(a[3], b[3])}};
}

inline F4 operator+(F4 a, F4 b)
{
    return lanes(a, b, [](float x, float y) { return x + y; });
}

inline F4 operator-(F4 a, F4 b)
{
    return lanes(a, b, [](float x, float y) { return x - y; });
}

inline F4 operator*(F4 a, F4 b)
{
    return lanes(a, b, [](float x, float y) { return x * y; });
}

inline F4 reverse(F4 a)
{
    return F4{{a[3], a[2], a[1], a[0]}};
}

inline F4 interleaveLow(F4 a, F4 b)
{
    return F4{{a[0], b[0], a[1], b[1]}};
}

inline F4 interleaveHigh(F4 a, F4 b)
{
    return F4{{a[2], b[2], a[3], b[3]}};
}

inline F4 evens(F4 a, F4 b)
{
    return F4{{a[0], a[2], b[0], b[2]}};
}

inline F4 odds(F4 a, F4 b)
{
    return F4{{a[1], a[3], b[1], b[3]}};
}

inline void transpose(F4 a, F4 b, F4 c, F4 d, F4 out[4])
{
    for (int i = 0; i < 4; ++i)
        out[i] = F4{{a[i], b[i], c[i], d[i]}};
}
#endif

// Unaligned loads and stores (the arrays need only float alignment).
inline F4 load(const float* p)
{
    F4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store(float* p, F4 v)
{
    std::memcpy(p, &v, sizeof v);
}

} // namespace grainstretch::simd
