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
    Reverb() = default;
    ~Reverb() override = default;

    /** Replaces every reverb by a fresh one (no tail survives) for `numChannels` channels at this rate. */
    void initialize(int numChannels, int sampleRate) override;
    /** Reads size, damping, predelay, lows, highs and mix from the parameters. */
    void updateParams(const SamplerParameters& parameters, bool periodic) override;
    /** The same from plain values: size 5 to 100, damping 0 to 95, predelay in ms, lows, highs and mix 0
       to 1. Values are mapped as they come, without clamping. */
    void updateParams(float size, float damping, float predelay, float lows, float highs, float mix);
    void process(juce::AudioBuffer<float>& buffer, int numSamples, int startSample) override;

    /** One reverb per channel pair; empty until `initialize`. */
    std::vector<std::unique_ptr<fxcore::CombReverb>> reverbs;
};
