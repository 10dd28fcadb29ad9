/*
 * Checks WaveformCache against extremes worked out sample by sample from pseudo-random buffers. A
 * test fills a buffer, feeds it to update in one call or in growing steps, and then compares every
 * entry that holds samples, at both block sizes and both plain and channel-averaged, with
 * bruteForce. Further tests pin the entry counts at lengths past float precision, check that a
 * partial update leaves later blocks untouched, and check that reduce and reduceSamples return an
 * empty range, lowest above highest, when there are no samples to read.
 */
#include "Components/WaveformCache.h"

#include <gtest/gtest.h>

namespace
{
/** Random values in -1..1 (offset a little per channel), from a small xorshift generator: fast enough to
    fill tens of millions of samples under the sanitizers. */
juce::AudioBuffer<float> randomBuffer(int channels, int length, juce::uint32 seed)
{
    juce::AudioBuffer<float> buffer(channels, length);
    // Spreads the seed over all 32 bits; xorshift needs a nonzero state, because a zero state
    // stays zero.
    juce::uint32 state = seed * 2654435761u + 1u;
    for (int c = 0; c < channels; ++c)
    {
        auto* data = buffer.getWritePointer(c);
        for (int i = 0; i < length; ++i)
        {
            // The 13, 17, 5 shift triple of the 32-bit xorshift; the state carries over from one
            // channel to the next, so the channels differ.
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            // The top 24 bits divided by 2^23 give 0 up to just under 2; subtracting 1 gives -1 up
            // to about 0.99999988, and the channel offset shifts channel 2, for example, to -0.8
            // up to 1.2.
            data[i] = (float)(state >> 8) / (float)(1u << 23) - 1.0f + 0.1f * (float)c;
        }
    }
    return buffer;
}

/** The extremes of samples [start, start + count), written out value by value. */
Extremes bruteForce(const juce::AudioBuffer<float>& buffer, bool mono, int start, int count)
{
    Extremes e;
    const int channels = buffer.getNumChannels();
    const auto* const* data = buffer.getArrayOfReadPointers();
    for (int i = start; i < start + count; ++i)
    {
        // In mono mode each sample is summed across the channels, and the extremes of those sums
        // are divided once at the end. Because the channel count is positive, this keeps the same
        // order as averaging each sample.
        if (mono)
        {
            float sum = 0.0f;
            for (int c = 0; c < channels; ++c)
                sum += data[c][i];
            e.include({sum, sum});
        }
        else
            for (int c = 0; c < channels; ++c)
                e.include({data[c][i], data[c][i]});
    }
    if (mono)
        e = {e.lowest / (float)channels, e.highest / (float)channels};
    return e;
}

/** Checks every entry of both levels (plain and average) that holds samples against the samples. */
void expectLevelsMatch(const WaveformCache& cache, const juce::AudioBuffer<float>& buffer)
{
    const int n = buffer.getNumSamples();
    for (bool mono : {false, true})
    {
        // Averaging applies only with two or more channels; with one channel the mono request is
        // checked against that channel's plain extremes.
        const bool averaged = mono && buffer.getNumChannels() >= 2;
        ASSERT_EQ(cache.hasMonoLevels(), buffer.getNumChannels() >= 2);
        for (bool large : {false, true})
        {
            const auto level = cache.level(large, mono);
            const int perEntry = large ? WaveformCache::LARGE_BLOCK : WaveformCache::SMALL_BLOCK;
            ASSERT_EQ(level.samplesPerEntry, perEntry);
            // The entry count is the ceiling of n / perEntry. For example, 101 samples at 100 per
            // entry give 2 entries, and the second holds a single sample.
            ASSERT_EQ(level.entriesWithSamples, (n + perEntry - 1) / perEntry);
            int mismatches = 0;
            // Stops after five mismatches, so a broken multi-million-sample level does not flood
            // the output.
            for (int k = 0; k < level.entriesWithSamples && mismatches < 5; ++k)
            {
                const int start = k * perEntry;
                // The last entry may be partial, so its block is cut at n.
                const auto expected = bruteForce(buffer, averaged, start, std::min(perEntry, n - start));
                // The comparison is exact, with no tolerance.
                if (level.lowest[k] != expected.lowest || level.highest[k] != expected.highest)
                {
                    ++mismatches;
                    ADD_FAILURE() << "entry " << k << " of the " << perEntry << "-sample level (mono " << mono
                                  << ") holds " << level.lowest[k] << ".." << level.highest[k]
                                  << ", the samples " << expected.lowest << ".." << expected.highest;
                }
            }
        }
    }
}

struct CacheCase
{
    int channels;
    int length;
};

class CacheAgainstSamples : public ::testing::TestWithParam<CacheCase>
{
};

TEST_P(CacheAgainstSamples, EveryEntryHoldsTheExtremesOfItsBlock)
{
    // The seed is derived from length and channels, so each case gets different values but the
    // same ones on every run.
    const auto [channels, length] = GetParam();
    const auto buffer = randomBuffer(channels, length, (juce::uint32)(length * 7 + channels));
    WaveformCache cache;
    cache.update(buffer, 0, length);
    expectLevelsMatch(cache, buffer);
}

INSTANTIATE_TEST_SUITE_P(Lengths, CacheAgainstSamples,
                         ::testing::Values(CacheCase{1, 1}, CacheCase{2, 1}, CacheCase{2, 99},
                                           CacheCase{2, 100}, CacheCase{1, 101}, CacheCase{2, 250},
                                           CacheCase{3, 4999}, CacheCase{2, 5000}, CacheCase{2, 5001},
                                           CacheCase{4, 5050}, CacheCase{1, 123457}, CacheCase{2, 250001}));

// 16,777,301 frames: past 2^24 a float cannot hold the length, and ceil(N / 100) computed in single
// precision comes out one entry short (float(16777301) is 16777300).
TEST(CacheSizes, ExactForSamplesLongerThanAFloatCounts)
{
    struct Size
    {
        int length, small, large;
    };
    // In every row the small count is ceil(length / 100) + 1, so even an empty sample has one
    // entry; 16777301 gives 167774 + 1. The large count steps from 1 to 2 between 4800 and 4900.
    for (auto s : {Size{0, 1, 1}, Size{1, 2, 1}, Size{100, 2, 1}, Size{101, 3, 1}, Size{4800, 49, 1},
                   Size{4900, 50, 2}, Size{16777301, 167775, 3356}, Size{28800000, 288001, 5761}})
    {
        EXPECT_EQ(WaveformCache::smallEntries(s.length), s.small) << s.length;
        EXPECT_EQ(WaveformCache::largeEntries(s.length), s.large) << s.length;
    }
}

TEST(CacheSizes, ALongStereoSampleIsCachedExactly)
{
    constexpr int length = 16777301;
    // About 33.5 million samples; this size is why randomBuffer uses a cheap generator.
    const auto buffer = randomBuffer(2, length, 3);
    WaveformCache cache;
    cache.update(buffer, 0, length);
    expectLevelsMatch(cache, buffer);
    // Four levels of two floats per entry, and nothing more.
    EXPECT_EQ(cache.sizeInBytes(),
              (size_t)2 * 2 * sizeof(float) *
                  (size_t)(WaveformCache::smallEntries(length) + WaveformCache::largeEntries(length)));
}

TEST(CacheGrowth, ARecordingExtendsOnlyTheBlocksItReaches)
{
    auto full = randomBuffer(2, 301, 11);
    juce::AudioBuffer<float> growing(2, 250);
    for (int c = 0; c < 2; ++c)
        growing.copyFrom(c, 0, full, c, 0, 250);

    WaveformCache cache;
    cache.update(growing, 0, 250);
    // Keeping the existing content preserves the 250 samples already cached, and the next 51 are
    // copied in behind them.
    growing.setSize(2, 301, true);
    for (int c = 0; c < 2; ++c)
        growing.copyFrom(c, 250, full, c, 250, 51);
    // The range ends before sample 300. This completes entry 2 (samples 200 to 299), whose first
    // 50 samples came from the first update, so that entry must be rebuilt from all 100 samples
    // rather than just extended by the new ones.
    cache.update(growing, 250, 300);

    const auto level = cache.level(false, false);
    const auto block200 = bruteForce(full, false, 200, 100);
    EXPECT_EQ(level.lowest[2], block200.lowest);
    EXPECT_EQ(level.highest[2], block200.highest);
    // The block at 300 waits for the next extension.
    EXPECT_EQ(level.lowest[3], 0.0f);
    EXPECT_EQ(level.highest[3], 0.0f);
}

TEST(CacheGrowth, ExtendingInRandomStepsEndsWhereOneBuildEnds)
{
    const auto full = randomBuffer(2, 60000, 5);
    juce::AudioBuffer<float> growing(2, 0);
    WaveformCache cache;
    juce::Random random(9);
    int length = 0;
    while (length < full.getNumSamples())
    {
        // Each step adds between 1 and 7000 samples, and the last step is cut at the buffer's
        // length.
        const int next = std::min(full.getNumSamples(), length + 1 + random.nextInt(7000));
        growing.setSize(2, next, true);
        for (int c = 0; c < 2; ++c)
            growing.copyFrom(c, length, full, c, length, next - length);
        // Each call names only the newly added samples [length, next).
        cache.update(growing, length, next);
        length = next;
    }
    // At the end the growing buffer equals full, so the levels must match a single build over it.
    expectLevelsMatch(cache, full);
}

TEST(CacheReduce, ReadsOnlyEntriesHoldingSamples)
{
    // A sample that never goes below 0.5: the zero entries past its end must not pull the minimum down.
    juce::AudioBuffer<float> buffer(1, 5050);
    // The samples cycle through 0.5, 0.75 and 1.0.
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample(0, i, 0.5f + 0.25f * (float)(i % 3));
    WaveformCache cache;
    cache.update(buffer, 0, buffer.getNumSamples());
    for (bool large : {false, true})
    {
        const auto level = cache.level(large, false);
        // Asks for five entries beyond the ones holding samples; reduce must stop at
        // entriesWithSamples.
        const auto e = WaveformCache::reduce(level, 0, level.entriesWithSamples + 5);
        EXPECT_EQ(e.lowest, 0.5f);
        EXPECT_EQ(e.highest, 1.0f);
    }
    // Entries 60 to 70 lie past every entry these 5050 samples fill, so the result is the empty
    // range with lowest above highest.
    EXPECT_GT(WaveformCache::reduce(cache.level(false, false), 60, 70).lowest,
              WaveformCache::reduce(cache.level(false, false), 60, 70).highest); // nothing there: empty
}

TEST(CacheReduce, ABufferWithoutChannelsYieldsEmptyExtremes)
{
    juce::AudioBuffer<float> none(0, 0);
    // Ten samples are requested from a buffer with no channels.
    const auto e = reduceSamples(none, false, 0, 10);
    EXPECT_GT(e.lowest, e.highest);
}
} // namespace
