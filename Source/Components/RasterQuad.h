/*
 * Gives the waveform raster a four-lane float type, one lane per sampling line of a pixel column,
 * built on SSE2 instructions where the compiler targets them and on a plain four-float array
 * elsewhere. Both branches offer the same operations: loading and storing four floats, lane-wise
 * arithmetic, min and max, comparisons that yield masks, and choose and bits that read those
 * masks.
 */
#pragma once

#include "WaveformRaster.h"

#include <algorithm>
#include <array>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define TOVREL_RASTER_SSE 1
#else
#define TOVREL_RASTER_SSE 0
#endif

/** What the raster's two halves (building a shape, filling it) share: the four-lane float type that holds one
    pixel column's sampling lines, and the constants of that layout. */
namespace raster
{
constexpr float FAR = std::numeric_limits<float>::max();
constexpr int K = WaveformRaster::LINES_PER_PIXEL;
// Everything below handles exactly four lanes, so a change of LINES_PER_PIXEL has to fail here
// rather than drop or overrun lines.
static_assert(K == 4, "a pixel column's sampling lines are handled as one group of four lanes");

/** Four floats, one per sampling line of a pixel column. */
struct Quad
{
#if TOVREL_RASTER_SSE
    __m128 v;

    static Quad load(const float* p) noexcept
    {
        // Unaligned load and store: p needs no 16-byte alignment, only four readable or writable
        // floats.
        return {_mm_loadu_ps(p)};
    }
    static Quad all(float x) noexcept
    {
        return {_mm_set1_ps(x)};
    }
    static Quad of(float a, float b, float c, float d) noexcept
    {
        // setr puts a in lane 0, so lanes keep the order of the arguments, as load keeps the order
        // of memory.
        return {_mm_setr_ps(a, b, c, d)};
    }
    void store(float* p) const noexcept
    {
        _mm_storeu_ps(p, v);
    }

    friend Quad operator+(Quad a, Quad b) noexcept
    {
        return {_mm_add_ps(a.v, b.v)};
    }
    friend Quad operator-(Quad a, Quad b) noexcept
    {
        return {_mm_sub_ps(a.v, b.v)};
    }
    friend Quad operator*(Quad a, Quad b) noexcept
    {
        return {_mm_mul_ps(a.v, b.v)};
    }
    friend Quad min(Quad a, Quad b) noexcept
    {
        return {_mm_min_ps(a.v, b.v)};
    }
    friend Quad max(Quad a, Quad b) noexcept
    {
        return {_mm_max_ps(a.v, b.v)};
    }
    /** Lanes where a < b: all bits set, else none. */
    friend Quad lessThan(Quad a, Quad b) noexcept
    {
        return {_mm_cmplt_ps(a.v, b.v)};
    }
    friend Quad lessOrEqual(Quad a, Quad b) noexcept
    {
        return {_mm_cmple_ps(a.v, b.v)};
    }
    friend Quad operator&(Quad a, Quad b) noexcept
    {
        return {_mm_and_ps(a.v, b.v)};
    }
    /** Where `mask` is set, a; elsewhere b. */
    friend Quad choose(Quad mask, Quad a, Quad b) noexcept
    {
        // andnot computes ~mask & b, so each lane takes all its bits from a or all from b; this
        // needs mask lanes that are all ones or all zeros.
        return {_mm_or_ps(_mm_and_ps(mask.v, a.v), _mm_andnot_ps(mask.v, b.v))};
    }
    /** One bit per lane of a mask. */
    int bits() const noexcept
    {
        // movemask takes each lane's sign bit, which every true mask lane has set; lane 0 gives
        // bit 0, so lanes 0 and 2 true give 5.
        return _mm_movemask_ps(v);
    }
#else
    // Here a true mask lane holds 1.0f and a false one 0.0f; &, choose and bits read any nonzero
    // lane as true.
    std::array<float, 4> v;

    static Quad load(const float* p) noexcept
    {
        return {{p[0], p[1], p[2], p[3]}};
    }
    static Quad all(float x) noexcept
    {
        return {{x, x, x, x}};
    }
    static Quad of(float a, float b, float c, float d) noexcept
    {
        return {{a, b, c, d}};
    }
    void store(float* p) const noexcept
    {
        std::copy(v.begin(), v.end(), p);
    }

    // Applies op to each pair of lanes, lane 0 first.
    template <typename Op>
    static Quad each(Quad a, Quad b, Op op) noexcept
    {
        return {{op(a.v[0], b.v[0]), op(a.v[1], b.v[1]), op(a.v[2], b.v[2]), op(a.v[3], b.v[3])}};
    }
    static float maskOf(bool set) noexcept
    {
        return set ? 1.0f : 0.0f;
    }
    friend Quad operator+(Quad a, Quad b) noexcept
    {
        return each(a, b, [](float x, float y) { return x + y; });
    }
    friend Quad operator-(Quad a, Quad b) noexcept
    {
        return each(a, b, [](float x, float y) { return x - y; });
    }
    friend Quad operator*(Quad a, Quad b) noexcept
    {
        return each(a, b, [](float x, float y) { return x * y; });
    }
    friend Quad min(Quad a, Quad b) noexcept
    {
        return each(a, b, [](float x, float y) { return y < x ? y : x; });
    }
    friend Quad max(Quad a, Quad b) noexcept
    {
        return each(a, b, [](float x, float y) { return x < y ? y : x; });
    }
    friend Quad lessThan(Quad a, Quad b) noexcept
    {
        return each(a, b, [](float x, float y) { return maskOf(x < y); });
    }
    friend Quad lessOrEqual(Quad a, Quad b) noexcept
    {
        return each(a, b, [](float x, float y) { return maskOf(x <= y); });
    }
    friend Quad operator&(Quad a, Quad b) noexcept
    {
        return each(a, b, [](float x, float y) { return maskOf(x != 0.0f && y != 0.0f); });
    }
    friend Quad choose(Quad mask, Quad a, Quad b) noexcept
    {
        return {{mask.v[0] != 0.0f ? a.v[0] : b.v[0], mask.v[1] != 0.0f ? a.v[1] : b.v[1],
                 mask.v[2] != 0.0f ? a.v[2] : b.v[2], mask.v[3] != 0.0f ? a.v[3] : b.v[3]}};
    }
    int bits() const noexcept
    {
        // Same bit layout as movemask: lane i sets bit 1 << i.
        return (v[0] != 0.0f ? 1 : 0) | (v[1] != 0.0f ? 2 : 0) | (v[2] != 0.0f ? 4 : 0) |
               (v[3] != 0.0f ? 8 : 0);
    }
#endif
};
} // namespace raster
