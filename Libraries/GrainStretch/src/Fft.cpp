/*
 * Computes an unscaled forward complex FFT of a power-of-two length on split real and imaginary
 * arrays. The constructor lays out a list of passes and their twiddle table. forward runs each
 * pass from one pair of arrays into the other, swapping the pair between passes, and copies the
 * result back when it ends in the work arrays. Each radix-4 pass splits sub-transforms of length
 * span, whose elements lie stride apart, into four of a quarter the length. A final radix-2 pass
 * handles odd powers of two.
 */
#include "Fft.h"

#include "Simd.h"

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace grainstretch
{
namespace
{

using namespace simd;

// Outputs X0..X3 of one radix-4 butterfly as real and imaginary vectors, one lane per independent
// butterfly.
struct Butterfly
{
    F4 r0, i0, r1, i1, r2, i2, r3, i3;
};

// Radix-4 forward butterfly: (a, b, c, d) -> (a+b+c+d, a-ib-c+id, a-b+c-d, a+ib-c-id), the last three
// multiplied by w1, w2, w3.
inline Butterfly butterfly4(F4 ar, F4 ai, F4 br, F4 bi, F4 cr, F4 ci, F4 dr, F4 di, F4 w1r, F4 w1i, F4 w2r,
                            F4 w2i, F4 w3r, F4 w3i)
{
    const F4 sacr = ar + cr, saci = ai + ci;
    const F4 dacr = ar - cr, daci = ai - ci;
    const F4 sbdr = br + dr, sbdi = bi + di;
    const F4 dbdr = br - dr, dbdi = bi - di;
    // X1 = (a - c) - i (b - d), X3 = (a - c) + i (b - d)
    const F4 x1r = dacr + dbdi, x1i = daci - dbdr;
    const F4 x3r = dacr - dbdi, x3i = daci + dbdr;
    // X2 = (a + c) - (b + d).
    const F4 x2r = sacr - sbdr, x2i = saci - sbdi;
    Butterfly out;
    out.r0 = sacr + sbdr;
    out.i0 = saci + sbdi;
    // Complex products (x + i y)(wr + i wi) = (x wr - y wi) + i (x wi + y wr).
    out.r1 = x1r * w1r - x1i * w1i;
    out.i1 = x1r * w1i + x1i * w1r;
    out.r2 = x2r * w2r - x2i * w2i;
    out.i2 = x2r * w2i + x2i * w2r;
    out.r3 = x3r * w3r - x3i * w3i;
    out.i3 = x3r * w3i + x3i * w3r;
    return out;
}

// The same with w1 = w2 = w3 = 1.
inline Butterfly butterfly4Unit(F4 ar, F4 ai, F4 br, F4 bi, F4 cr, F4 ci, F4 dr, F4 di)
{
    const F4 sacr = ar + cr, saci = ai + ci;
    const F4 dacr = ar - cr, daci = ai - ci;
    const F4 sbdr = br + dr, sbdi = bi + di;
    const F4 dbdr = br - dr, dbdi = bi - di;
    Butterfly out;
    out.r0 = sacr + sbdr;
    out.i0 = saci + sbdi;
    out.r1 = dacr + dbdi;
    out.i1 = daci - dbdr;
    out.r2 = sacr - sbdr;
    out.i2 = saci - sbdi;
    out.r3 = dacr - dbdi;
    out.i3 = daci + dbdr;
    return out;
}

constexpr size_t twiddleBlock = 24; // floats per block of four p values: w1, w2, w3, real then imaginary

// First pass (stride 1): four consecutive p values per step, outputs transposed into place.
void firstPass(int span, const float* tw, const float* xr, const float* xi, float* yr, float* yi)
{
    // With stride 1, element j of sub-transform p sits at p + j m. Steps of four p need m to be a
    // multiple of 4, which holds since span here is N >= 16.
    const int m = span / 4;
    for (int p = 0; p < m; p += 4, tw += twiddleBlock)
    {
        const Butterfly b =
            butterfly4(load(xr + p), load(xi + p), load(xr + p + m), load(xi + p + m), load(xr + p + 2 * m),
                       load(xi + p + 2 * m), load(xr + p + 3 * m), load(xi + p + 3 * m), load(tw),
                       load(tw + 4), load(tw + 8), load(tw + 12), load(tw + 16), load(tw + 20));
        F4 t[4];
        // Output k of p belongs at 4 p + k. Transposing gathers all four outputs of p + k into
        // t[k], stored at 4 (p + k).
        transpose(b.r0, b.r1, b.r2, b.r3, t);
        for (int k = 0; k < 4; ++k)
            store(yr + 4 * p + 4 * k, t[k]);
        transpose(b.i0, b.i1, b.i2, b.i3, t);
        for (int k = 0; k < 4; ++k)
            store(yi + 4 * p + 4 * k, t[k]);
    }
}

// Later passes (stride a multiple of 4): one twiddle set per p, four consecutive q values per step. The
// twiddles of p = 0 are 1 (all of them in the last radix-4 pass) and are not multiplied.
template <bool unit>
inline void stridedColumn(size_t s, size_t sm, size_t in, const float* t, const float* xr, const float* xi,
                          float* yr, float* yi)
{
    const F4 w1r = broadcast(t[0]), w1i = broadcast(t[4]);
    const F4 w2r = broadcast(t[8]), w2i = broadcast(t[12]);
    const F4 w3r = broadcast(t[16]), w3i = broadcast(t[20]);
    // Input column in = p s becomes output rows 4 p s + k s, k = 0..3. This is the self-sorting
    // (Stockham) index map, so no bit reversal is needed.
    const size_t out = 4 * in;
    for (size_t q = 0; q < s; q += 4)
    {
        const size_t a = in + q;
        const F4 ar = load(xr + a), ai = load(xi + a), br = load(xr + a + sm), bi = load(xi + a + sm);
        const F4 cr = load(xr + a + 2 * sm), ci = load(xi + a + 2 * sm);
        const F4 dr = load(xr + a + 3 * sm), di = load(xi + a + 3 * sm);
        Butterfly b;
        if constexpr (unit)
            b = butterfly4Unit(ar, ai, br, bi, cr, ci, dr, di);
        else
            b = butterfly4(ar, ai, br, bi, cr, ci, dr, di, w1r, w1i, w2r, w2i, w3r, w3i);
        const size_t o = out + q;
        store(yr + o, b.r0);
        store(yi + o, b.i0);
        store(yr + o + s, b.r1);
        store(yi + o + s, b.i1);
        store(yr + o + 2 * s, b.r2);
        store(yi + o + 2 * s, b.i2);
        store(yr + o + 3 * s, b.r3);
        store(yi + o + 3 * s, b.i3);
    }
}

void stridedPass(int span, int stride, const float* tw, const float* xr, const float* xi, float* yr,
                 float* yi)
{
    const int m = span / 4;
    const size_t s = static_cast<size_t>(stride);
    const size_t sm = s * static_cast<size_t>(m);
    // For p = 0 every twiddle is w^0 = 1, so the unit butterfly saves six complex multiplies.
    stridedColumn<true>(s, sm, 0, tw, xr, xi, yr, yi);
    for (int p = 1; p < m; ++p)
    {
        // Lane p % 4 of p's block, so t[0], t[4], ..., t[20] are w1r, w1i, w2r, w2i, w3r, w3i for
        // this p.
        const float* t = tw + static_cast<size_t>(p / 4) * twiddleBlock + static_cast<size_t>(p % 4);
        stridedColumn<false>(s, sm, s * static_cast<size_t>(p), t, xr, xi, yr, yi);
    }
}

// Final radix-2 pass of an odd power of two: span 2, stride N / 2, no twiddles.
void lastRadix2Pass(int stride, const float* xr, const float* xi, float* yr, float* yi)
{
    const size_t s = static_cast<size_t>(stride);
    // s = N / 2 is at least 16 here (the smallest odd power allowed is 32), so steps of four stay
    // in range.
    for (size_t q = 0; q < s; q += 4)
    {
        const F4 ar = load(xr + q), ai = load(xi + q), br = load(xr + q + s), bi = load(xi + q + s);
        store(yr + q, ar + br);
        store(yi + q, ai + bi);
        store(yr + q + s, ar - br);
        store(yi + q + s, ai - bi);
    }
}

} // namespace

Fft::Fft(int log2Size)
{
    if (log2Size < minLog2Size || log2Size > maxLog2Size)
        throw std::invalid_argument("FFT size out of range");
    length = 1 << log2Size;

    constexpr double twoPi = 6.283185307179586476925286766559;
    int span = length;
    int stride = 1;
    // Each radix-4 pass quarters span and quadruples stride. For N = 32: span 32 stride 1, then
    // span 8 stride 4, leaving span 2 for the radix-2 pass. For N = 16 the loop ends at span 1
    // with no radix-2 pass.
    while (span >= 4)
    {
        const int m = span / 4;
        const size_t table = twiddles.size();
        // Rounded up to whole blocks. For m = 2 there is one block, and lanes 2 and 3 stay zero
        // and are never read.
        const size_t blocks = static_cast<size_t>((m + 3) / 4);
        twiddles.resize(table + blocks * twiddleBlock, 0.0f);
        for (int p = 0; p < m; ++p)
        {
            float* block = twiddles.data() + table + static_cast<size_t>(p / 4) * twiddleBlock;
            for (int k = 1; k <= 3; ++k)
            {
                // Reduce k p / span to a fraction of a turn exactly (integers) before the cosine.
                const long long turn = (static_cast<long long>(k) * p) % span;
                const double angle = -twoPi * static_cast<double>(turn) / span;
                block[8 * (k - 1) + p % 4] = static_cast<float>(std::cos(angle));
                block[8 * (k - 1) + 4 + p % 4] = static_cast<float>(std::sin(angle));
            }
        }
        passes.push_back({4, span, stride, table});
        span /= 4;
        stride *= 4;
    }
    if (span == 2)
        passes.push_back({2, 2, stride, 0});
}

void Fft::forward(float* re, float* im, float* workRe, float* workIm) const
{
    float* xr = re;
    float* xi = im;
    float* yr = workRe;
    float* yi = workIm;
    for (const Pass& pass : passes)
    {
        if (pass.radix == 2)
            lastRadix2Pass(pass.stride, xr, xi, yr, yi);
        else if (pass.stride == 1)
            firstPass(pass.span, twiddles.data() + pass.table, xr, xi, yr, yi);
        else
            stridedPass(pass.span, pass.stride, twiddles.data() + pass.table, xr, xi, yr, yi);
        // This pass's output becomes the next pass's input, and its input becomes scratch.
        std::swap(xr, yr);
        std::swap(xi, yi);
    }
    // After an odd number of passes the result lies in the work arrays. N = 16 has two passes, so
    // no copy; N = 32 has three, so a copy is made.
    if (xr != re)
    {
        std::memcpy(re, xr, sizeof(float) * static_cast<size_t>(length));
        std::memcpy(im, xi, sizeof(float) * static_cast<size_t>(length));
    }
}

} // namespace grainstretch
