#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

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

/** Effects that work on stereo pairs take the channels two at a time; a lone last channel is a pair alone. */
inline int channelPairsFor(int numChannels) noexcept
{
    return numChannels > 0 ? numChannels / 2 + numChannels % 2 : 0;
}

/** Calls fn(k, left, right) for frames startSample.. of channel pairs k = 0 .. min(available, pairs) - 1;
    a lone last channel is passed as both left and right. */
template <typename Fn>
void forEachChannelPair(juce::AudioBuffer<float>& buffer, int startSample, int available, Fn&& fn)
{
    const int channels = buffer.getNumChannels();
    const int pairs = std::min(available, channelPairsFor(channels));
    for (int k = 0; k < pairs; ++k)
    {
        float* left = buffer.getWritePointer(2 * k, startSample);
        float* right = 2 * k + 1 < channels ? buffer.getWritePointer(2 * k + 1, startSample) : left;
        fn(k, left, right);
    }
}
