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

    BandEQ() = default;
    ~BandEQ() override = default;

    /** Stores the design rate, clears every filter and gives each stage one filter per channel. */
    void initialize(int numChannels, int sampleRate) override;
    /** Reads the two cutoffs and three gains from the parameters. */
    void updateParams(const SamplerParameters& parameters, bool periodic) override;
    /** Designs the four stages at the design rate (48000 Hz before `initialize`): frequencies in Hz, gains in
        dB (-100 dB and below is silence). Corners are kept below the Nyquist frequency (at most 0.49 times
       the rate) so that every shelf stays stable. Filter memories are kept; allocates nothing. */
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
