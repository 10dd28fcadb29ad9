/*
 * Transposes image rows to and from the strip layout used for the blur's pass along the rows.
 * toStrip reads 16-bit rows so that pixel x of row l lands at strip[x * rows + l], and fromStrip
 * writes the blurred 8-bit strip back into image rows; StackBlur calls toStrip, blurs the lanes,
 * then fromStrip. With SSE2, each group of 8 rows is transposed in 8 by 8 blocks in registers.
 * Columns past the last whole block, and strips whose row count is not a multiple of 8, go through
 * the scalar loops.
 */
#include "Strips.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
// Set when SSE2 is available at compile time; every x64 processor has it.
#define UMBRA_SSE2 1
#endif

namespace umbra::detail
{
namespace
{

// `x` lets the block path hand only the leftover columns x .. width - 1 to this loop.
template <typename T>
void toStripOneByOne(const T* image, std::ptrdiff_t lineStride, int x, int width, int rows, T* strip)
{
    for (int l = 0; l < rows; ++l)
    {
        const T* row = image + std::ptrdiff_t(l) * lineStride;
        for (int i = x; i < width; ++i)
            strip[std::ptrdiff_t(i) * rows + l] = row[i];
    }
}

// The inverse of toStripOneByOne's mapping, for 8-bit values.
template <typename T>
void fromStripOneByOne(const T* strip, int x, int width, int rows, T* image, std::ptrdiff_t lineStride)
{
    for (int l = 0; l < rows; ++l)
    {
        T* row = image + std::ptrdiff_t(l) * lineStride;
        for (int i = x; i < width; ++i)
            row[i] = strip[std::ptrdiff_t(i) * rows + l];
    }
}

} // namespace

#if UMBRA_SSE2

// Blocks of 8 x 8 values, transposed in registers; the columns beyond the last whole block one by one.
void toStrip(const std::uint16_t* image, std::ptrdiff_t lineStride, int width, int rows, std::uint16_t* strip)
{
    // Blocks need eight whole rows: a last strip of 20 rows (height 52 with strips of 32) is
    // transposed one value at a time.
    if (rows % 8 != 0)
        return toStripOneByOne(image, lineStride, 0, width, rows, strip);

    // Width rounded down to a multiple of 8: a width of 21 gives 16, and columns 16..20 are left
    // to the loop at the end.
    const int blocks = width / 8 * 8;
    for (int l = 0; l < rows; l += 8)
    {
        const std::uint16_t* in = image + std::ptrdiff_t(l) * lineStride;
        for (int x = 0; x < blocks; x += 8)
        {
            const auto load = [&](int row) {
                return _mm_loadu_si128(
                    reinterpret_cast<const __m128i*>(in + std::ptrdiff_t(row) * lineStride + x));
            };
            // Each load reads eight 16-bit values, columns x .. x + 7 of one row.
            const __m128i r0 = load(0), r1 = load(1), r2 = load(2), r3 = load(3);
            const __m128i r4 = load(4), r5 = load(5), r6 = load(6), r7 = load(7);
            // Pairs of rows, then quads, then all eight: column j ends up in c[j].
            const __m128i t0 = _mm_unpacklo_epi16(r0, r1), t1 = _mm_unpackhi_epi16(r0, r1);
            const __m128i t2 = _mm_unpacklo_epi16(r2, r3), t3 = _mm_unpackhi_epi16(r2, r3);
            const __m128i t4 = _mm_unpacklo_epi16(r4, r5), t5 = _mm_unpackhi_epi16(r4, r5);
            const __m128i t6 = _mm_unpacklo_epi16(r6, r7), t7 = _mm_unpackhi_epi16(r6, r7);
            const __m128i u0 = _mm_unpacklo_epi32(t0, t2), u1 = _mm_unpackhi_epi32(t0, t2);
            const __m128i u2 = _mm_unpacklo_epi32(t1, t3), u3 = _mm_unpackhi_epi32(t1, t3);
            const __m128i u4 = _mm_unpacklo_epi32(t4, t6), u5 = _mm_unpackhi_epi32(t4, t6);
            const __m128i u6 = _mm_unpacklo_epi32(t5, t7), u7 = _mm_unpackhi_epi32(t5, t7);
            // c[j] holds column x + j of rows l .. l + 7 in order, which is exactly eight
            // consecutive values in the strip.
            const __m128i c[8] = {_mm_unpacklo_epi64(u0, u4), _mm_unpackhi_epi64(u0, u4),
                                  _mm_unpacklo_epi64(u1, u5), _mm_unpackhi_epi64(u1, u5),
                                  _mm_unpacklo_epi64(u2, u6), _mm_unpackhi_epi64(u2, u6),
                                  _mm_unpacklo_epi64(u3, u7), _mm_unpackhi_epi64(u3, u7)};
            for (int j = 0; j < 8; ++j)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(strip + std::ptrdiff_t(x + j) * rows + l), c[j]);
        }
    }
    // The columns past the last whole block.
    toStripOneByOne(image, lineStride, blocks, width, rows, strip);
}

void fromStrip(const std::uint8_t* strip, int width, int rows, std::uint8_t* image, std::ptrdiff_t lineStride)
{
    if (rows % 8 != 0)
        return fromStripOneByOne(strip, 0, width, rows, image, lineStride);

    const int blocks = width / 8 * 8;
    for (int l = 0; l < rows; l += 8)
    {
        std::uint8_t* out = image + std::ptrdiff_t(l) * lineStride;
        for (int x = 0; x < blocks; x += 8)
        {
            // Eight lanes of eight strip rows; lane j becomes eight pixels of image row l + j.
            const auto load = [&](int i) {
                // Eight bytes: column x + i of strip rows l .. l + 7.
                return _mm_loadl_epi64(
                    reinterpret_cast<const __m128i*>(strip + std::ptrdiff_t(x + i) * rows + l));
            };
            // Interleaves bytes of neighbouring columns so that each 16-bit unit holds one row's
            // pixels of two columns.
            const __m128i b0 = _mm_unpacklo_epi8(load(0), load(1)), b1 = _mm_unpacklo_epi8(load(2), load(3));
            const __m128i b2 = _mm_unpacklo_epi8(load(4), load(5)), b3 = _mm_unpacklo_epi8(load(6), load(7));
            const __m128i c0 = _mm_unpacklo_epi16(b0, b1), c1 = _mm_unpackhi_epi16(b0, b1);
            const __m128i c2 = _mm_unpacklo_epi16(b2, b3), c3 = _mm_unpackhi_epi16(b2, b3);
            // After the 32-bit unpack, d[j] holds image row l + 2j in its low half and row l + 2j
            // + 1 in its high half, eight pixels each.
            const __m128i d[4] = {_mm_unpacklo_epi32(c0, c2), _mm_unpackhi_epi32(c0, c2),
                                  _mm_unpacklo_epi32(c1, c3), _mm_unpackhi_epi32(c1, c3)};
            for (int j = 0; j < 4; ++j)
            {
                // The low eight bytes go out directly; the high half is moved down to be stored
                // for the next row.
                _mm_storel_epi64(reinterpret_cast<__m128i*>(out + std::ptrdiff_t(2 * j) * lineStride + x),
                                 d[j]);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(out + std::ptrdiff_t(2 * j + 1) * lineStride + x),
                                 _mm_unpackhi_epi64(d[j], d[j]));
            }
        }
    }
    // Columns beyond the last whole block of 8.
    fromStripOneByOne(strip, blocks, width, rows, image, lineStride);
}

#else

// Without SSE2 every value is moved one at a time.
void toStrip(const std::uint16_t* image, std::ptrdiff_t lineStride, int width, int rows, std::uint16_t* strip)
{
    toStripOneByOne(image, lineStride, 0, width, rows, strip);
}

void fromStrip(const std::uint8_t* strip, int width, int rows, std::uint8_t* image, std::ptrdiff_t lineStride)
{
    fromStripOneByOne(strip, 0, width, rows, image, lineStride);
}

#endif

} // namespace umbra::detail
