/*
 * Shared helpers for the effect tests: a processor whose parameters can be set by plain value and
 * read back as the sampler parameter set, test tones with distinct frequencies on each channel,
 * and sample-wise difference and RMS measures.
 */
#pragma once

#include "PluginProcessor.h"
#include "Sampler/SamplerParameters.h"

#include <gtest/gtest.h>

#include <cmath>

namespace effectstest
{
/** The parameters a voice's effects read, from a real processor. */
struct ParameterRig
{
    void set(const juce::String& id, float value)
    {
        auto* p = processor.apvts.getParameter(id);
        ASSERT_NE(p, nullptr) << id;
        // The plain value is converted to the parameter's 0-to-1 range first, so tests write
        // values in the parameter's own units.
        p->setValueNotifyingHost(p->convertTo0to1(value));
    }

    const SamplerParameters& params() const { return processor.samplerParameters; }

    TovrelAudioProcessor processor;
};

/** A different tone on every channel. */
inline juce::AudioBuffer<float> tones(int channels, int frames, double rate = 48000.0)
{
    juce::AudioBuffer<float> b(channels, frames);
    // Channel c gets sines at 220+170c Hz (amplitude 0.4) and 1900+530c Hz (0.2), so no two
    // channels share a frequency and peaks stay within 0.6.
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            b.setSample(c, i,
                        (float)(0.4 * std::sin(2.0 * juce::MathConstants<double>::pi * (220.0 + 170.0 * c) *
                                               i / rate) +
                                0.2 * std::sin(2.0 * juce::MathConstants<double>::pi * (1900.0 + 530.0 * c) *
                                               i / rate)));
    return b;
}

inline float largestDifference(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float worst = 0.0f;
    // Walks the size of a; b needs at least as many channels and frames.
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = std::max(worst, std::abs(a.getSample(c, i) - b.getSample(c, i)));
    return worst;
}

inline double rms(const juce::AudioBuffer<float>& b, int channel, int start, int length)
{
    double sum = 0.0;
    for (int i = start; i < start + length; ++i)
        sum += (double)b.getSample(channel, i) * b.getSample(channel, i);
    return std::sqrt(sum / length);
}
} // namespace effectstest
