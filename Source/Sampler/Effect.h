#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

class SamplerParameters;

/** One effect of a voice's effects chain. */
class Effect
{
public:
    virtual ~Effect() = default;
    /** Prepares for buffers of `numChannels` channels at `sampleRate` Hz. */
    virtual void initialize(int numChannels, int sampleRate) = 0;
    /** Reads the effect's settings; `periodic` is false for the full update right after `initialize`. */
    virtual void updateParams(const SamplerParameters& params, bool periodic) = 0;
    /** Processes frames startSample .. startSample + numSamples - 1 of every channel in place. */
    virtual void process(juce::AudioBuffer<float>& buffer, int numSamples, int startSample) = 0;
};
