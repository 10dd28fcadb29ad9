#pragma once

#include "Effect.h"

#include <fxcore/CombReverb.h>

#include <memory>
#include <vector>

/** The voice reverb: one stereo comb reverb per channel pair; an odd last channel is fed to its own reverb as
    both sides. */
class Reverb : public Effect
{
public:
    // The ranges of the reverb's parameters (the parameter layout takes them from here).
    static inline const juce::NormalisableRange<float> MIX_RANGE{0.0f, 1.0f, 0.01f};
    static inline const juce::NormalisableRange<float> SIZE_RANGE{5.0f, 100.0f, 1.0f};
    static inline const juce::NormalisableRange<float> DAMPING_RANGE{0.0f, 95.0f, 1.0f};
    static inline const juce::NormalisableRange<float> LOWS_RANGE{0.0f, 1.0f, 0.01f};
    static inline const juce::NormalisableRange<float> HIGHS_RANGE{0.0f, 1.0f, 0.01f};
    /** In ms. */
    static inline const juce::NormalisableRange<float> PREDELAY_RANGE{0.0f, 500.0f, 1.0f, 0.5f};

    /** What the comb reverb is given: room size, damping, predelay, lowpass, highpass, wet and dry level. */
    using Settings = fxcore::CombReverb::Parameters;

    /** Maps the parameters' values (size, damping and predelay in their own units, lows, highs and mix 0 to
       1) onto the comb reverb's faders; size and damping span their ranges as 0 to 1. Values outside the
        ranges are mapped as they come, without clamping. */
    static Settings mapSettings(float size, float damping, float predelay, float lows, float highs,
                                float mix) noexcept;

    Reverb() = default;
    ~Reverb() override = default;

    /** Replaces every reverb by a fresh one (no tail survives) for `numChannels` channels at this rate. */
    void initialize(int numChannels, int sampleRate) override;
    /** Reads size, damping, predelay, lows, highs and mix from the parameters. */
    void updateParams(const SamplerParameters& parameters, bool periodic) override;
    /** The same from plain values, through `mapSettings`. */
    void updateParams(float size, float damping, float predelay, float lows, float highs, float mix);
    void process(juce::AudioBuffer<float>& buffer, int numSamples, int startSample) override;

    /** One reverb per channel pair; empty until `initialize`. */
    std::vector<std::unique_ptr<fxcore::CombReverb>> reverbs;
};
