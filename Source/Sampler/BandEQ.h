#pragma once

#include "Effect.h"

#include <juce_dsp/juce_dsp.h>

/** The voice equaliser: lows, mids and highs with two movable crossovers, made of four shelving filters.

    Stage 1 (low shelf at the low cutoff) sets the lows; stage 2 (high shelf at the low cutoff) lifts
   everything above it by the mid gain; stage 3 (high shelf at the high cutoff) takes the mid gain back above
   the high cutoff, where stage 4 applies the high gain. All four use Q = 0.6 and are never bypassed. */
class BandEQ : public Effect
{
public:
    using Stage =
        juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;

    static constexpr float Q = 0.6f;

    // The ranges of the equaliser's parameters (the parameter layout takes them from here).
    /** In dB. */
    static inline const juce::NormalisableRange<float> GAIN_RANGE{-18.0f, 12.0f, 0.1f, 1.0f};
    /** In Hz. */
    static inline const juce::NormalisableRange<float> LOW_FREQ_RANGE{25.0f, 600.0f, 0.0f};
    static inline const juce::NormalisableRange<float> HIGH_FREQ_RANGE{700.0f, 15500.0f, 0.0f};

    /** What the four shelves are designed from: corners in Hz, linear gains. */
    struct Settings
    {
        double rate = 0.0;     // the design rate
        float lowFreq = 0.0f;  // corner of stages 1 and 2
        float highFreq = 0.0f; // corner of stages 3 and 4
        float lowGain = 1.0f;  // stage 1
        float midGain = 1.0f;  // stage 2
        float midCut = 1.0f;   // stage 3: takes the mid gain back
        float highGain = 1.0f; // stage 4
    };

    /** Maps the two cutoffs (Hz) and three gains (dB; -100 dB and below is silence) onto the shelves' design
        at `sampleRate` (48000 Hz when it is not above 0). Corners are kept below the Nyquist frequency (at
        most 0.49 times the rate) so that every shelf stays stable. */
    static Settings mapSettings(float lowFreq, float highFreq, float lowGain, float midGain, float highGain,
                                int sampleRate) noexcept;

    BandEQ() = default;
    ~BandEQ() override = default;

    /** Stores the design rate, clears every filter and gives each stage one filter per channel. */
    void initialize(int numChannels, int sampleRate) override;
    /** Reads the two cutoffs and three gains from the parameters. */
    void updateParams(const SamplerParameters& parameters, bool periodic) override;
    /** Designs the four stages at the design rate (48000 Hz before `initialize`) through `mapSettings`.
        Filter memories are kept; allocates nothing. */
    void updateParams(float lowFreq, float highFreq, float lowGain, float midGain, float highGain);
    void process(juce::AudioBuffer<float>& buffer, int numSamples, int startSample) override;

    /** The linear magnitude of the four stages together at each frequency (Hz), evaluated at the design rate
        (48000 Hz before `initialize`) so that the curve's transitions sit at the cutoffs. */
    juce::Array<double> getMagnitudeForFrequencyArray(juce::Array<double> frequencies) const;

    /** The rate the shelves are designed at; 0 until `initialize`. */
    int sampleRate = 0;
    juce::dsp::ProcessorChain<Stage, Stage, Stage, Stage> filterChain;

private:
    int preparedChannels = 0;
};
