#include "DirectDraw.h"

#include <algorithm>
#include <typeinfo>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define UMBRA_SSE2 1
#endif

// On x86-64 with GCC or Clang the blend is compiled a second time for AVX2 and chosen at run time.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define UMBRA_AVX2 1
#endif

namespace umbra::detail
{
namespace
{

using SoftwareState = juce::RenderingHelpers::SoftwareRendererSavedState;
using RectangleRegion = juce::RenderingHelpers::ClipRegions<SoftwareState>::RectangleListRegion;

// The renderer keeps its current state in a protected member; a class derived from it may name that member,
// and a pointer to it then reads the state of any such renderer. (Never made: it only lends its access.)
struct StateReader : juce::LowLevelGraphicsSoftwareRenderer
{
    static const SoftwareState& of(const juce::LowLevelGraphicsSoftwareRenderer& renderer)
    {
        return *(renderer.*(&StateReader::stack));
    }
};

void blendOneByOne(std::uint32_t* destination, const std::uint32_t* source, int count)
{
    auto* d = reinterpret_cast<juce::PixelARGB*>(destination);
    const auto* s = reinterpret_cast<const juce::PixelARGB*>(source);
    for (int i = 0; i < count; ++i)
        d[i].blend(s[i]);
}

#if UMBRA_SSE2

// Four pixels at a time; fully transparent ones are left alone, as blending them changes nothing. Each
// channel becomes source + (destination * (256 - source alpha)) / 256 (truncated), saturated at 255.
void blendBySse2(std::uint32_t* destination, const std::uint32_t* source, int count)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(256);
    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, zero)) == 0xffff)
            continue;
        auto* at = reinterpret_cast<__m128i*>(destination + i);
        const __m128i d = _mm_loadu_si128(at);
        // Each pixel's alpha in the 16-bit lanes of all its channels.
        __m128i alpha = _mm_srli_epi32(s, 24);
        alpha = _mm_or_si128(alpha, _mm_slli_epi32(alpha, 16));
        const __m128i keepLow = _mm_sub_epi16(full, _mm_unpacklo_epi32(alpha, alpha));
        const __m128i keepHigh = _mm_sub_epi16(full, _mm_unpackhi_epi32(alpha, alpha));
        const __m128i low = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), keepLow), 8);
        const __m128i high = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), keepHigh), 8);
        _mm_storeu_si128(at, _mm_adds_epu8(_mm_packus_epi16(low, high), s));
    }
    blendOneByOne(destination + i, source + i, count - i);
}

#endif

#if UMBRA_AVX2

// The same eight pixels at a time (each half of the registers doing what the SSE2 version does).
__attribute__((target("avx2"))) void blendByAvx2(std::uint32_t* destination, const std::uint32_t* source,
                                                 int count)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i full = _mm256_set1_epi16(256);
    int i = 0;
    for (; i + 8 <= count; i += 8)
    {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i));
        if (_mm256_testz_si256(s, s))
            continue;
        auto* at = reinterpret_cast<__m256i*>(destination + i);
        const __m256i d = _mm256_loadu_si256(at);
        __m256i alpha = _mm256_srli_epi32(s, 24);
        alpha = _mm256_or_si256(alpha, _mm256_slli_epi32(alpha, 16));
        const __m256i keepLow = _mm256_sub_epi16(full, _mm256_unpacklo_epi32(alpha, alpha));
        const __m256i keepHigh = _mm256_sub_epi16(full, _mm256_unpackhi_epi32(alpha, alpha));
        const __m256i low = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), keepLow), 8);
        const __m256i high =
            _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), keepHigh), 8);
        _mm256_storeu_si256(at, _mm256_adds_epu8(_mm256_packus_epi16(low, high), s));
    }
    // Clean upper register halves before any code without VEX encoding runs (the SSE2 tail here, JUCE's own
    // fills after): left dirty, they slow every later SSE instruction several times over.
    _mm256_zeroupper();
    blendBySse2(destination + i, source + i, count - i);
}

bool hasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

#endif

} // namespace

void blendOver(std::uint32_t* destination, const std::uint32_t* source, int count)
{
#if UMBRA_AVX2
    if (hasAvx2())
        return blendByAvx2(destination, source, count);
#endif
#if UMBRA_SSE2
    blendBySse2(destination, source, count);
#else
    blendOneByOne(destination, source, count);
#endif
}

void blendOverWithoutAvx2(std::uint32_t* destination, const std::uint32_t* source, int count)
{
#if UMBRA_SSE2
    blendBySse2(destination, source, count);
#else
    blendOneByOne(destination, source, count);
#endif
}

bool drawDirectly(juce::Graphics& g, const Composite& composite, juce::Point<int> position)
{
    // That renderer itself: one derived from it may draw differently.
    auto& context = g.getInternalContext();
    if (typeid(context) != typeid(juce::LowLevelGraphicsSoftwareRenderer))
        return false;
    const auto& state = StateReader::of(static_cast<juce::LowLevelGraphicsSoftwareRenderer&>(context));
    if (!state.transform.isOnlyTranslated)
        return false;
    if (state.clip == nullptr || !composite.image.isValid())
        return true; // nothing to draw, or nowhere to draw it
    const auto* clip = dynamic_cast<const RectangleRegion*>(state.clip.get());
    if (clip == nullptr)
        return false;

    juce::Image destinationImage(state.image);
    juce::Image::BitmapData destination(destinationImage, juce::Image::BitmapData::readWrite);
    if (destination.pixelFormat != juce::Image::ARGB || destination.pixelStride != 4)
        return false;
    const juce::Image::BitmapData source(composite.image, juce::Image::BitmapData::readOnly);
    if (source.pixelFormat != juce::Image::ARGB || source.pixelStride != 4)
        return false;

    // In the image's pixels.
    const auto target =
        juce::Rectangle<int>(source.width, source.height).withPosition(position + state.transform.offset);
    const auto reach = target.getIntersection({destination.width, destination.height});
    for (const auto& rectangle : clip->clip)
    {
        const auto area = rectangle.getIntersection(reach);
        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            const int row = y - target.getY();
            auto* to = reinterpret_cast<std::uint32_t*>(destination.getLinePointer(y));
            const auto* from = reinterpret_cast<const std::uint32_t*>(source.getLinePointer(row));
            for (int r = composite.firstRun[size_t(row)]; r < composite.firstRun[size_t(row) + 1]; ++r)
            {
                const auto run = composite.runs[size_t(r)];
                const int begin = std::max(area.getX(), target.getX() + run.begin);
                const int end = std::min(area.getRight(), target.getX() + run.end);
                if (begin < end)
                    blendOver(to + begin, from + (begin - target.getX()), end - begin);
            }
        }
    }
    return true;
}

} // namespace umbra::detail
