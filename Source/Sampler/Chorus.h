#pragma once

#include "Effect.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>

/** The voice chorus: JUCE's chorus over all channels of the block, run in chunks of at most 1024 frames. */
class Chorus : public Effect
{
public:
    /** Longest stretch handed to the chorus in one call. */
    static constexpr int MAX_CHUNK = 1024;

    /** Calls fn(start, length) for consecutive chunks covering frames startSample to startSample + numSamples
        - 1, each at most `limit` frames long; nothing for numSamples < 1. */
    template <typename Fn>
    static void forEachChunk(int startSample, int numSamples, int limit, Fn&& fn)
    {
        limit = std::max(1, limit);
        for (int offset = 0; offset < numSamples; offset += limit)
            fn(startSample + offset, std::min(limit, numSamples - offset));
    }

    /** `blockSize`: the largest block the voice renders, which the chorus is prepared for. */
    explicit Chorus(int blockSize);
    ~Chorus() override = default;

    /** Resets the chorus and prepares it for `numChannels` channels at this rate. */
    void initialize(int numChannels, int sampleRate) override;
    /** Rate, depth, feedback and mix follow the parameters; the centre delay (at most 99.9 ms) is taken only
       by the full update after `initialize`, so it stays fixed for the rest of a note. */
    void updateParams(const SamplerParameters& parameters, bool periodic) override;
    void process(juce::AudioBuffer<float>& buffer, int numSamples, int startSample) override;

    juce::dsp::Chorus<float> chorus;
    /** The largest block the chorus is prepared for. */
    const int blockSize;

private:
    int preparedChannels = 0;
};
