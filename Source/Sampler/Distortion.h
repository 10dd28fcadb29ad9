#pragma once

#include "Effect.h"

#include <fxcore/DensityDistortion.h>

#include <memory>
#include <vector>

/** The voice distortion: one stereo density shaper per channel pair (an odd last channel is fed as both
    sides), followed by a make-up gain over the whole block. */
class Distortion : public Effect
{
public:
    // The ranges of the distortion's parameters (the parameter layout takes them from here).
    static inline const juce::NormalisableRange<float> MIX_RANGE{0.0f, 1.0f, 0.01f};
    static inline const juce::NormalisableRange<float> HIGHPASS_RANGE{0.0f, 0.999f, 0.01f};
    static inline const juce::NormalisableRange<float> DENSITY_RANGE{-0.5f, 1.0f, 0.01f};

    /** What the three plain values become: the shaper's four knobs and the gain after it. */
    struct Settings
    {
        float density = 0.0f;
        float highpass = 0.0f;
        float output = 0.0f;
        float mix = 0.0f;
        float outputGain = 0.0f;
    };

    /** Maps "Distortion Density" (-0.5 to 1), the high-pass and the mix. Down to density 0 the shaper's
        output level tames the growing drive; below it the shaper softens towards an expander and the gain
        after it makes up the level. */
    static Settings mapSettings(float density, float highpass, float mix) noexcept;

    Distortion() = default;
    ~Distortion() override = default;

    /** Replaces every shaper by a fresh one (filter memories cleared) for `numChannels` channels. */
    void initialize(int numChannels, int sampleRate) override;
    /** Reads density, high-pass and mix from the parameters. */
    void updateParams(const SamplerParameters& parameters, bool periodic) override;
    /** The same from plain values, through `mapSettings`. */
    void updateParams(float density, float highpass, float mix);
    void process(juce::AudioBuffer<float>& buffer, int numSamples, int startSample) override;

    /** One shaper per channel pair; empty until `initialize`. */
    std::vector<std::unique_ptr<fxcore::DensityDistortion>> distortions;
    /** Gain applied to the whole block after the shapers; 0 until the first `updateParams`. */
    float outputGain = 0.0f;
};
