#pragma once

// What the loading test files share.

#include "TestSupport.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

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

/** A processor holding a 777-frame mono sample at 48 kHz, asked to load `file`; `result` is what the load
    reports (set at once when it is refused on the calling thread). */
struct LoadOverPrevious
{
    explicit LoadOverPrevious(const juce::File& file) : processor(testsupport::makeProcessor())
    {
        auto previous = testsupport::makeSignal(1, 777, 48000.0);
        processor->loadSample(previous, 48000, true, "");
        previousHash = processor->pluginState.sampleHash.load();
        processor->loadSampleFromPath(file.getFullPathName(), true, "", false,
                                      [this](bool ok) { result = ok; });
    }

    LoadOverPrevious(const LoadOverPrevious&) = delete;
    LoadOverPrevious& operator=(const LoadOverPrevious&) = delete;

    std::unique_ptr<TovrelAudioProcessor> processor;
    juce::String previousHash;
    std::optional<bool> result;
};
