#pragma once

#include "Effect.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>

/** The voice chorus: JUCE's chorus over all channels of the block, run in chunks of at most 1024 frames. */
class Chorus : public Effect
{
public:
    // The ranges of the chorus's parameters (the parameter layout takes them from here).
    /** In Hz. */
    static inline const juce::NormalisableRange<float> RATE_RANGE{0.1f, 20.0f, 0.1f, 0.7f};
    static inline const juce::NormalisableRange<float> DEPTH_RANGE{0.01f, 1.0f, 0.01f, 0.5f};
    static inline const juce::NormalisableRange<float> FEEDBACK_RANGE{-0.95f, 0.95f, 0.01f};
    /** In ms. */
    static inline const juce::NormalisableRange<float> CENTRE_DELAY_RANGE{0.0f, 100.0f, 1.0f};
    static inline const juce::NormalisableRange<float> MIX_RANGE{0.0f, 1.0f, 0.01f};

    /** Longest centre delay the chorus is given, in ms: just below its longest delay line. */
    static constexpr float MAX_CENTRE_DELAY = 99.9f;

    /** What JUCE's chorus is set to. */
    struct Settings
    {
        float rate = 0.0f;        // Hz
        float depth = 0.0f;       // 0 to 1
        float feedback = 0.0f;    // -1 to 1
        float centreDelay = 0.0f; // ms
        float mix = 0.0f;         // 0 to 1
    };

    /** Maps the parameters' values onto the chorus's settings: the centre delay is capped at
        MAX_CENTRE_DELAY, everything else is taken as it is. */
    static Settings mapSettings(float rate, float depth, float feedback, float centreDelay,
                                float mix) noexcept;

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
    /** The same from plain values, through `mapSettings`. */
    void updateParams(float rate, float depth, float feedback, float centreDelay, float mix, bool periodic);
    void process(juce::AudioBuffer<float>& buffer, int numSamples, int startSample) override;

    juce::dsp::Chorus<float> chorus;
    /** The largest block the chorus is prepared for. */
    const int blockSize;

private:
    int preparedChannels = 0;
};
