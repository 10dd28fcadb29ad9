#pragma once

// What the loading test files share.

#include "TestSupport.h"

#include <algorithm>
#include <cmath>

/** The largest difference between two buffers over their first `frames` frames, on every channel. */
inline float largestDifference(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b,
                               int frames)
{
    float worst = 0.0f;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < frames; ++i)
            worst = juce::jmax(worst, std::abs(a.getSample(c, i) - b.getSample(c, i)));
    return worst;
}
