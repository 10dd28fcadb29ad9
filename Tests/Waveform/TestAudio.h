#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace viewtest
{
/** Something like music at 48 kHz, stereo: two partials under a slow swell, with noisy bursts. */
inline juce::AudioBuffer<float> musicLike(int length, juce::int64 seed = 3)
{
    juce::AudioBuffer<float> b(2, length);
    juce::Random random(seed);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
        {
            const float t = (float)i / 48000.0f;
            const float swell = 0.45f + 0.35f * std::sin(1.3f * t + (float)c);
            const float burst = std::fmod(t, 1.7f) < 0.25f ? 0.35f : 0.02f;
            b.setSample(
                c, i,
                swell * (0.5f * std::sin(0.0577f * (float)i) + 0.2f * std::sin(0.313f * (float)i + c)) +
                    burst * (random.nextFloat() * 2.0f - 1.0f));
        }
    return b;
}
} // namespace viewtest
