#include "StackBlurPaths.h"
#include "Strips.h"

#include <umbra/StackBlur.h>

#include <algorithm>
#include <cstddef>
#include <memory>

// On x86-64 with GCC or Clang the passes are compiled a second time for AVX2 and chosen at run time.
#if (defined(__x86_64__) || defined(_M_X64)) && (defined(__GNUC__) || defined(__clang__))
#define UMBRA_AVX2 1
#define UMBRA_INLINE inline __attribute__((always_inline))
#else
#define UMBRA_INLINE inline
#endif

namespace umbra
{
namespace
{

constexpr int maxRadius = 254;

// The first pass keeps this many bits below the 8 of a value, so that only the second pass truncates to
// 8 bits: sums of the first pass's results stay within 32 bits.
constexpr int extraBits = 4;

// Rows of the second pass blurred together: a strip of them is turned into lanes.
constexpr int stripRows = 32;

// floor(n / d) for 0 <= n <= q d as a multiply and a shift. With 2^shift >= (q + 1) d^2 (the least such) and
// multiplier = ceil(2^shift / d) = (2^shift + e) / d where 0 <= e < d, n * multiplier / 2^shift is
// n / d + n e / (d 2^shift), and n e < 2^shift keeps the excess below 1 / d, so the floor is exact. Both
// passes below have (q + 1) d <= 2^12 (r + 1)^2, so the multiplier stays below 2^13 * 255^2 < 2^30.
struct Divider
{
    std::uint32_t multiplier;
    int shift;

    Divider(std::uint32_t d, std::uint32_t q)
    {
        shift = 0;
        while ((std::uint64_t{1} << shift) < std::uint64_t{q + 1} * d * d)
            ++shift;
        multiplier = std::uint32_t(((std::uint64_t{1} << shift) + d - 1) / d);
    }

    std::uint32_t operator()(std::uint32_t n) const noexcept
    {
        return std::uint32_t((std::uint64_t(n) * multiplier) >> shift);
    }
};

// Blurs `length` samples along each of `lanes` lines at once: sample i of lane l is at src[i * srcStep + l]
// and its result goes to dst[i * dstStep + l], as floor((S << extra) / divisor) from the triangular sum
//   S(i) = sum over k in [-r, r] of (r + 1 - |k|) x(i + k).
// Along the line S(i + 1) = S(i) - leftSum(i) + rightSum(i), with leftSum(i) = x(i - r) + ... + x(i) and
// rightSum(i) = x(i + 1) + ... + x(i + r + 1), and each of those two moves by one sample in and one out.
template <typename In, typename Out>
UMBRA_INLINE void blurLanes(const In* src, std::ptrdiff_t srcStep, Out* dst, std::ptrdiff_t dstStep,
                            int length, int lanes, int r, int extra, const Divider& divide,
                            std::uint32_t* sums)
{
    const auto line = [&](int i) { return src + std::ptrdiff_t(std::clamp(i, 0, length - 1)) * srcStep; };

    std::uint32_t* __restrict sum = sums;
    std::uint32_t* __restrict leftSum = sum + lanes;
    std::uint32_t* __restrict rightSum = leftSum + lanes;

    // Beyond the ends the end samples repeat.
    const In* first = line(0);
    const std::uint32_t firstWeight = std::uint32_t((r + 1) * (r + 2) / 2);
    for (int l = 0; l < lanes; ++l)
    {
        sum[l] = firstWeight * first[l];
        leftSum[l] = std::uint32_t(r + 1) * first[l];
        rightSum[l] = 0;
    }
    for (int k = 1; k <= r + 1; ++k)
    {
        const In* x = line(k);
        const std::uint32_t weight = std::uint32_t(r + 1 - k);
        for (int l = 0; l < lanes; ++l)
        {
            sum[l] += weight * x[l];
            rightSum[l] += x[l];
        }
    }

    for (int i = 0; i < length; ++i)
    {
        Out* __restrict out = dst + std::ptrdiff_t(i) * dstStep;
        const In* __restrict entering = line(i + 1);
        const In* __restrict far = line(i + r + 2);
        const In* __restrict leaving = line(i - r);
        for (int l = 0; l < lanes; ++l)
        {
            out[l] = Out(divide(sum[l] << extra));
            sum[l] += rightSum[l] - leftSum[l];
            leftSum[l] += std::uint32_t(entering[l]) - leaving[l];
            rightSum[l] += std::uint32_t(far[l]) - entering[l];
        }
    }
}

template <typename T>
std::unique_ptr<T[]> uninitialised(int count)
{
    return std::unique_ptr<T[]>(new T[size_t(count)]);
}

// Along the columns, every column at once (each row is one step), into values with extra bits; then along
// the rows, a strip of rows at a time turned into lanes, back to 8 bits.
UMBRA_INLINE void blurBothWays(std::uint8_t* pixels, int width, int height, int lineStride, int r)
{
    const auto weights = std::uint32_t((r + 1) * (r + 1));
    auto columns = uninitialised<std::uint16_t>(width * height);
    auto sums = uninitialised<std::uint32_t>(3 * std::max(width, stripRows));
    blurLanes(pixels, lineStride, columns.get(), width, height, width, r, extraBits,
              Divider(weights, 255u << extraBits), sums.get());

    const int lanes = std::min(stripRows, height);
    auto strip = uninitialised<std::uint16_t>(width * lanes);
    auto blurred = uninitialised<std::uint8_t>(width * lanes);
    const Divider divide(weights << extraBits, 255);
    for (int y = 0; y < height; y += lanes)
    {
        const int rows = std::min(lanes, height - y);
        detail::toStrip(columns.get() + std::ptrdiff_t(y) * width, width, width, rows, strip.get());
        blurLanes(strip.get(), rows, blurred.get(), rows, width, rows, r, 0, divide, sums.get());
        detail::fromStrip(blurred.get(), width, rows, pixels + std::ptrdiff_t(y) * lineStride, lineStride);
    }
}

#if UMBRA_AVX2
__attribute__((target("avx2"))) void blurForAvx2(std::uint8_t* pixels, int width, int height, int lineStride,
                                                 int r)
{
    blurBothWays(pixels, width, height, lineStride, r);
}

bool hasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

} // namespace

void detail::stackBlurForAnyProcessor(std::uint8_t* pixels, int width, int height, int lineStride, int radius)
{
    const int r = std::clamp(radius, 0, maxRadius);
    if (r > 0 && width > 0 && height > 0 && pixels != nullptr)
        blurBothWays(pixels, width, height, lineStride, r);
}

void stackBlur(std::uint8_t* pixels, int width, int height, int lineStride, int radius)
{
#if UMBRA_AVX2
    const int r = std::clamp(radius, 0, maxRadius);
    if (r > 0 && width > 0 && height > 0 && pixels != nullptr && hasAvx2())
        return blurForAvx2(pixels, width, height, lineStride, r);
#endif
    detail::stackBlurForAnyProcessor(pixels, width, height, lineStride, radius);
}

void stackBlur(juce::Image& image, int radius)
{
    if (!image.isValid() || image.getFormat() != juce::Image::SingleChannel)
        return;
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readWrite);
    stackBlur(data.data, data.width, data.height, data.lineStride, radius);
}

} // namespace umbra
