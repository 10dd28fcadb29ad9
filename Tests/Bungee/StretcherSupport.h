#pragma once

// Signals for the stretcher driver and ways to read what it hands out.

#include "Sampler/Stretcher.h"
#include "TestSupport.h"

#include <algorithm>
#include <cmath>

namespace stretchertests
{
constexpr int rate = 48000;
constexpr double twoPi = 6.283185307179586;

inline juce::AudioBuffer<float> sine(int channels, int frames, double frequency, double amplitude = 0.5)
{
    juce::AudioBuffer<float> b(channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            b.setSample(c, i, (float)(amplitude * std::sin(twoPi * frequency * i / rate + 0.3 * c)));
    return b;
}

inline juce::AudioBuffer<float> noise(int channels, int frames, juce::uint32 seed = 7)
{
    juce::Random random((juce::int64)seed);
    juce::AudioBuffer<float> b(channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            b.setSample(c, i, random.nextFloat() - 0.5f);
    return b;
}

/** Pulls n frames: channel 0 as returned, the further channels from the stash, frame by frame. */
inline juce::AudioBuffer<float> pullFrames(BungeeStretcher& s, int channels, int n)
{
    juce::AudioBuffer<float> stash(std::max(1, channels - 1), n);
    stash.clear();
    juce::AudioBuffer<float> out(channels, n);
    for (int i = 0; i < n; ++i)
        out.setSample(0, i, s.pull(stash, i));
    for (int c = 1; c < channels; ++c)
        out.copyFrom(c, 0, stash, c - 1, 0, n);
    return out;
}

inline float largestDifference(const float* a, const float* b, int n)
{
    float worst = 0.0f;
    for (int i = 0; i < n; ++i)
        worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

/** First frame at which the signal's magnitude, smoothed over a few periods, reaches half of `level`. */
inline int onsetFrame(const juce::AudioBuffer<float>& audio, float level)
{
    const int window = 96;
    for (int i = 0; i + window < audio.getNumSamples(); ++i)
        if (audio.getMagnitude(0, i, window) >= 0.5f * level)
            return i + window / 2;
    return -1;
}

/** Mean frequency from the zero crossings of a stretch of channel 0. */
inline double zeroCrossingFrequency(const juce::AudioBuffer<float>& audio, int start, int length,
                                    int outputRate)
{
    return testsupport::zeroCrossingFrequency(audio, 0, start, length, outputRate);
}
} // namespace stretchertests
