#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Smallest and largest value of a run of samples; empty (lowest > highest) when the run holds none. */
struct Extremes
{
    float lowest = std::numeric_limits<float>::max();
    float highest = -std::numeric_limits<float>::max();

    void include(const Extremes& other) noexcept
    {
        lowest = std::min(lowest, other.lowest);
        highest = std::max(highest, other.highest);
    }
};

/** The extremes of samples start .. start + count - 1 over every channel of `buffer`, or, with `mono`, of
    the channels' average. A buffer without channels yields empty extremes. */
Extremes reduceSamples(const juce::AudioBuffer<float>& buffer, bool mono, int start, int count) noexcept;

/** Minima and maxima of a sample per block of 100 samples and per block of 5000 samples, over all
    channels and (for two or more channels) over the channels' average, so that a zoomed-out waveform reads
    a few cached entries per drawn point instead of the samples.

    Entry k of a level holds the extremes of samples k * L .. k * L + L - 1 (the last entry of the sample
    fewer). Each level keeps one or two entries past the sample's end, which stay 0 and are never read as
    samples: `entriesWithSamples` says where the sample ends. */
class WaveformCache
{
public:
    static constexpr int SMALL_BLOCK = 100;
    static constexpr int BLOCKS_PER_LARGE_BLOCK = 50;
    static constexpr int LARGE_BLOCK = SMALL_BLOCK * BLOCKS_PER_LARGE_BLOCK;

    /** Entries of the 100-sample level for a sample of `numSamples`: ceil(N / 100) + 1. */
    static int smallEntries(int numSamples) noexcept;
    /** Entries of the 5000-sample level: ceil((ceil(N / 100) + 2) / 50). */
    static int largeEntries(int numSamples) noexcept;

    /** Forgets everything. */
    void clear();

    /** Brings the caches to the length of `buffer` (keeping what they hold; new entries start at 0) and
        recomputes the blocks from the one holding `start` up to the last block that starts before `end`. */
    void update(const juce::AudioBuffer<float>& buffer, int start, int end);

    /** One level's entries: lowest values, highest values, and how many entries hold samples. */
    struct Level
    {
        const float* lowest = nullptr;
        const float* highest = nullptr;
        int entriesWithSamples = 0;
        int samplesPerEntry = 1;
    };

    /** The 100-sample (`large` false) or 5000-sample level, of the channels' average when `mono` is set and
        the sample has two or more channels. */
    Level level(bool large, bool mono) const noexcept;

    /** The extremes of entries first .. last - 1 of a level. */
    static Extremes reduce(const Level& level, int first, int last) noexcept;

    bool hasMonoLevels() const noexcept { return monoCache100.getNumSamples() > 0; }
    /** Bytes the cached entries take. */
    size_t sizeInBytes() const noexcept;

private:
    void updateSmall(const juce::AudioBuffer<float>& buffer, int start, int end);
    void updateLarge(int start, int end);

    int numSamples = 0;
    // Channel 0 holds the lowest values, channel 1 the highest.
    juce::AudioBuffer<float> cache100, cache5000, monoCache100, monoCache5000;
};
