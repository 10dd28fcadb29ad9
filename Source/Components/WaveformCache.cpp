/*
 * Reduces a sample buffer to per-block minima and maxima at two resolutions and answers range
 * queries from them. update resizes four two-channel buffers (all channels, plus the channel
 * average when there are two or more channels) to the sample's length. It then recomputes the
 * touched 100-sample entries from the samples and rebuilds the touched 5000-sample entries from
 * those, so updateSmall must run before updateLarge. level hands out read pointers into the
 * buffers, and reduce folds a run of entries into one Extremes. The scans use SSE2 four lanes at a
 * time where available, with a scalar loop for the rest.
 */
#include "WaveformCache.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define TOVREL_WAVEFORM_SSE 1
#else
#define TOVREL_WAVEFORM_SSE 0
#endif

namespace
{
// Start values for running minima and maxima: any finite sample replaces them, so a scan of zero
// samples leaves lowest above highest, the empty Extremes.
constexpr float LARGEST = std::numeric_limits<float>::max();

#if TOVREL_WAVEFORM_SSE
// Horizontal minimum: the first step pairs lane 0 with lane 2 and lane 1 with lane 3, and the
// second folds lane 1 into lane 0, which is returned.
float lowestLane(__m128 v) noexcept
{
    v = _mm_min_ps(v, _mm_movehl_ps(v, v));
    v = _mm_min_ss(v, _mm_shuffle_ps(v, v, 1));
    return _mm_cvtss_f32(v);
}

float highestLane(__m128 v) noexcept
{
    v = _mm_max_ps(v, _mm_movehl_ps(v, v));
    v = _mm_max_ss(v, _mm_shuffle_ps(v, v, 1));
    return _mm_cvtss_f32(v);
}
#endif

// Takes four samples per load while at least four remain, and the scalar loop takes the 0 to 3
// left over; n = 10 gives two loads and two scalar steps, and n = 0 gives empty extremes.
Extremes extremesOf(const float* x, int n) noexcept
{
    Extremes e;
    int i = 0;
#if TOVREL_WAVEFORM_SSE
    if (n >= 4)
    {
        __m128 lo = _mm_set1_ps(LARGEST), hi = _mm_set1_ps(-LARGEST);
        for (; i + 4 <= n; i += 4)
        {
            const __m128 v = _mm_loadu_ps(x + i);
            lo = _mm_min_ps(lo, v);
            hi = _mm_max_ps(hi, v);
        }
        e = {lowestLane(lo), highestLane(hi)};
    }
#endif
    for (; i < n; ++i)
        e.include({x[i], x[i]});
    return e;
}

/** Extremes of two channels together, and of their sum. */
void extremesOfPair(const float* a, const float* b, int n, Extremes& both, Extremes& sum) noexcept
{
    // Accumulates into the caller's `both` and `sum` through include, so they must start empty.
    // For n = 11 the eight-wide loop runs once, the four-wide loop not at all, and three samples
    // go through the scalar tail.
    int i = 0;
#if TOVREL_WAVEFORM_SSE
    if (n >= 4)
    {
        // Two sets of running extremes, so that consecutive loads do not wait on each other.
        __m128 lo0 = _mm_set1_ps(LARGEST), hi0 = _mm_set1_ps(-LARGEST);
        __m128 lo1 = lo0, hi1 = hi0, sumLo0 = lo0, sumLo1 = lo0, sumHi0 = hi0, sumHi1 = hi0;
        for (; i + 8 <= n; i += 8)
        {
            const __m128 a0 = _mm_loadu_ps(a + i), b0 = _mm_loadu_ps(b + i);
            const __m128 a1 = _mm_loadu_ps(a + i + 4), b1 = _mm_loadu_ps(b + i + 4);
            lo0 = _mm_min_ps(lo0, _mm_min_ps(a0, b0));
            hi0 = _mm_max_ps(hi0, _mm_max_ps(a0, b0));
            lo1 = _mm_min_ps(lo1, _mm_min_ps(a1, b1));
            hi1 = _mm_max_ps(hi1, _mm_max_ps(a1, b1));
            const __m128 s0 = _mm_add_ps(a0, b0), s1 = _mm_add_ps(a1, b1);
            sumLo0 = _mm_min_ps(sumLo0, s0);
            sumHi0 = _mm_max_ps(sumHi0, s0);
            sumLo1 = _mm_min_ps(sumLo1, s1);
            sumHi1 = _mm_max_ps(sumHi1, s1);
        }
        for (; i + 4 <= n; i += 4)
        {
            const __m128 a0 = _mm_loadu_ps(a + i), b0 = _mm_loadu_ps(b + i);
            lo0 = _mm_min_ps(lo0, _mm_min_ps(a0, b0));
            hi0 = _mm_max_ps(hi0, _mm_max_ps(a0, b0));
            const __m128 s0 = _mm_add_ps(a0, b0);
            sumLo0 = _mm_min_ps(sumLo0, s0);
            sumHi0 = _mm_max_ps(sumHi0, s0);
        }
        both.include({lowestLane(_mm_min_ps(lo0, lo1)), highestLane(_mm_max_ps(hi0, hi1))});
        sum.include({lowestLane(_mm_min_ps(sumLo0, sumLo1)), highestLane(_mm_max_ps(sumHi0, sumHi1))});
    }
#endif
    for (; i < n; ++i)
    {
        both.include({std::min(a[i], b[i]), std::max(a[i], b[i])});
        const float s = a[i] + b[i];
        sum.include({s, s});
    }
}

float lowestOf(const float* x, int n) noexcept
{
    float lowest = LARGEST;
    int i = 0;
#if TOVREL_WAVEFORM_SSE
    if (n >= 4)
    {
        __m128 lo = _mm_set1_ps(LARGEST);
        for (; i + 4 <= n; i += 4)
            lo = _mm_min_ps(lo, _mm_loadu_ps(x + i));
        lowest = lowestLane(lo);
    }
#endif
    for (; i < n; ++i)
        lowest = std::min(lowest, x[i]);
    return lowest;
}

float highestOf(const float* x, int n) noexcept
{
    float highest = -LARGEST;
    int i = 0;
#if TOVREL_WAVEFORM_SSE
    if (n >= 4)
    {
        __m128 hi = _mm_set1_ps(-LARGEST);
        for (; i + 4 <= n; i += 4)
            hi = _mm_max_ps(hi, _mm_loadu_ps(x + i));
        highest = highestLane(hi);
    }
#endif
    for (; i < n; ++i)
        highest = std::max(highest, x[i]);
    return highest;
}

Extremes divided(Extremes e, float divisor) noexcept
{
    return {e.lowest / divisor, e.highest / divisor};
}

/** Extremes of the average of three or more channels, summed a stretch at a time. */
Extremes extremesOfAverage(const juce::AudioBuffer<float>& buffer, int start, int count) noexcept
{
    // A fixed stack array: channels are summed at most 256 samples at a time, so 600 samples go as
    // 256, 256 and 88.
    constexpr int STRETCH = 256;
    float sum[STRETCH];
    Extremes e;
    const int channels = buffer.getNumChannels();
    for (int done = 0; done < count; done += STRETCH)
    {
        const int n = std::min(STRETCH, count - done);
        juce::FloatVectorOperations::copy(sum, buffer.getReadPointer(0, start + done), n);
        for (int c = 1; c < channels; ++c)
            juce::FloatVectorOperations::add(sum, buffer.getReadPointer(c, start + done), n);
        e.include(extremesOf(sum, n));
    }
    // Dividing by a positive count keeps order, so the extremes of the sum divided by the channel
    // count are the extremes of the average; empty extremes stay empty.
    return divided(e, (float)channels);
}

void setEntry(juce::AudioBuffer<float>& cache, int index, Extremes e) noexcept
{
    cache.setSample(0, index, e.lowest);
    cache.setSample(1, index, e.highest);
}
} // namespace

Extremes reduceSamples(const juce::AudioBuffer<float>& buffer, bool mono, int start, int count) noexcept
{
    const int channels = buffer.getNumChannels();
    Extremes e;
    if (channels == 0 || count <= 0)
        return e;
    // A single channel is its own average, so mono changes nothing here.
    if (channels == 1)
        return extremesOf(buffer.getReadPointer(0, start), count);
    if (mono && channels > 2)
        return extremesOfAverage(buffer, start, count);
    // One pass over the pair gives both the per-channel extremes and those of the sum, and halving
    // the sum gives the average.
    if (channels == 2)
    {
        Extremes sum;
        extremesOfPair(buffer.getReadPointer(0, start), buffer.getReadPointer(1, start), count, e, sum);
        return mono ? divided(sum, 2.0f) : e;
    }
    for (int c = 0; c < channels; ++c)
        e.include(extremesOf(buffer.getReadPointer(c, start), count));
    return e;
}

int WaveformCache::smallEntries(int numSamples) noexcept
{
    // ceil(N / 100) plus one spare entry, computed in 64 bits so that N + 99 cannot overflow;
    // negative N counts as 0. N = 250 gives 3 + 1 = 4, N = 0 gives 1.
    return (int)(((juce::int64)std::max(0, numSamples) + SMALL_BLOCK - 1) / SMALL_BLOCK) + 1;
}

int WaveformCache::largeEntries(int numSamples) noexcept
{
    // ceil((small + 1) / 50): N = 250 gives (4 + 1 + 49) / 50 = 1, and N = 5000 gives (51 + 1 +
    // 49) / 50 = 2.
    return (smallEntries(numSamples) + 1 + BLOCKS_PER_LARGE_BLOCK - 1) / BLOCKS_PER_LARGE_BLOCK;
}

void WaveformCache::clear()
{
    numSamples = 0;
    for (auto* cache : {&cache100, &cache5000, &monoCache100, &monoCache5000})
        cache->setSize(2, 0, false, false, true);
}

void WaveformCache::update(const juce::AudioBuffer<float>& buffer, int start, int end)
{
    // A negative start changes nothing, sizes included.
    if (start < 0)
        return;
    numSamples = buffer.getNumSamples();
    end = std::min(end, numSamples);
    const bool withMono = buffer.getNumChannels() >= 2;

    // Old entries are kept and new ones cleared to 0, so only the blocks from start to end need
    // recomputing.
    cache100.setSize(2, smallEntries(numSamples), true, true, true);
    cache5000.setSize(2, largeEntries(numSamples), true, true, true);
    // With fewer than two channels the mono caches shrink to 0 entries, which is how hasMonoLevels
    // and level know there is no average.
    monoCache100.setSize(2, withMono ? smallEntries(numSamples) : 0, true, true, true);
    monoCache5000.setSize(2, withMono ? largeEntries(numSamples) : 0, true, true, true);

    if (start >= end || buffer.getNumChannels() == 0)
        return;
    updateSmall(buffer, start, end);
    updateLarge(start, end);
}

void WaveformCache::updateSmall(const juce::AudioBuffer<float>& buffer, int start, int end)
{
    const int channels = buffer.getNumChannels();
    float* lowest = cache100.getWritePointer(0);
    float* highest = cache100.getWritePointer(1);
    float* monoLowest = channels >= 2 ? monoCache100.getWritePointer(0) : nullptr;
    float* monoHighest = channels >= 2 ? monoCache100.getWritePointer(1) : nullptr;

    // Starts at the block holding start; end is already clamped to numSamples, so each block
    // visited has 1 to 100 samples, and only the last block of the sample can be shorter.
    for (int b = start / SMALL_BLOCK * SMALL_BLOCK; b < end; b += SMALL_BLOCK)
    {
        const int count = std::min(SMALL_BLOCK, numSamples - b);
        const int entry = b / SMALL_BLOCK;
        Extremes all, average;
        if (channels == 2)
        {
            // Both levels in one pass over the pair.
            Extremes sum;
            extremesOfPair(buffer.getReadPointer(0, b), buffer.getReadPointer(1, b), count, all, sum);
            average = divided(sum, 2.0f);
        }
        else
        {
            // One channel leaves average empty, but monoLowest is then null so it is never stored;
            // three or more channels need a second pass for the average.
            all = reduceSamples(buffer, false, b, count);
            if (channels > 2)
                average = extremesOfAverage(buffer, b, count);
        }
        lowest[entry] = all.lowest;
        highest[entry] = all.highest;
        if (monoLowest != nullptr)
        {
            monoLowest[entry] = average.lowest;
            monoHighest[entry] = average.highest;
        }
    }
}

void WaveformCache::updateLarge(int start, int end)
{
    const int blocksWithSamples = (int)(((juce::int64)numSamples + SMALL_BLOCK - 1) / SMALL_BLOCK);
    // Every large block holding a recomputed small block: small blocks up to ceil(end / 100) - 1.
    const int lastSmallBlock = (int)(((juce::int64)end + SMALL_BLOCK - 1) / SMALL_BLOCK);
    const bool withMono = monoCache100.getNumSamples() > 0;
    // The first small entry of the large block holding start: start = 7000 gives large block 1,
    // small entry 50.
    for (int i = start / LARGE_BLOCK * BLOCKS_PER_LARGE_BLOCK; i < lastSmallBlock;
         i += BLOCKS_PER_LARGE_BLOCK)
    {
        // As end is at most numSamples, i stays below blocksWithSamples and count is 1 to 50. For
        // N = 12345 and start = 7000, entries 50..99 fold into entry 1 and 100..123 into entry 2.
        const int count = std::min(BLOCKS_PER_LARGE_BLOCK, blocksWithSamples - i);
        const int entry = i / BLOCKS_PER_LARGE_BLOCK;
        setEntry(cache5000, entry,
                 {lowestOf(cache100.getReadPointer(0, i), count),
                  highestOf(cache100.getReadPointer(1, i), count)});
        if (withMono)
            setEntry(monoCache5000, entry,
                     {lowestOf(monoCache100.getReadPointer(0, i), count),
                      highestOf(monoCache100.getReadPointer(1, i), count)});
    }
}

WaveformCache::Level WaveformCache::level(bool large, bool mono) const noexcept
{
    // Asking for mono without mono levels falls back to the all-channel level.
    const bool useMono = mono && hasMonoLevels();
    const auto& cache = large ? (useMono ? monoCache5000 : cache5000) : (useMono ? monoCache100 : cache100);
    const int perEntry = large ? LARGE_BLOCK : SMALL_BLOCK;
    // A cache with no entries gives null pointers and zero entries, which reduce turns into empty
    // extremes without reading them.
    if (cache.getNumSamples() == 0)
        return {nullptr, nullptr, 0, perEntry};
    return {cache.getReadPointer(0), cache.getReadPointer(1),
            (int)(((juce::int64)numSamples + perEntry - 1) / perEntry), perEntry};
}

Extremes WaveformCache::reduce(const Level& level, int first, int last) noexcept
{
    // Clamping lets callers ask beyond either end of the entries holding samples; if nothing is
    // left, the result is empty extremes.
    first = std::max(first, 0);
    last = std::min(last, level.entriesWithSamples);
    if (first >= last)
        return {};
    return {lowestOf(level.lowest + first, last - first), highestOf(level.highest + first, last - first)};
}

size_t WaveformCache::sizeInBytes() const noexcept
{
    size_t entries = 0;
    for (auto* cache : {&cache100, &cache5000, &monoCache100, &monoCache5000})
        entries += (size_t)cache->getNumSamples();
    return entries * 2 * sizeof(float);
}
