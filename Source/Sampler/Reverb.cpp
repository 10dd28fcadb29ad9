#include "Reverb.h"

#include "SamplerParameters.h"

#include <cmath>

namespace
{
/** Where a value lies in a range, 0 at its start and 1 at its end; not clamped. */
float proportionIn(const juce::NormalisableRange<float>& range, float value) noexcept
{
    return (value - range.start) / (range.end - range.start);
}
} // namespace

Reverb::Settings Reverb::mapSettings(float size, float damping, float predelay, float lows, float highs,
                                     float mix) noexcept
{
    Settings s;
    s.roomSize = proportionIn(SIZE_RANGE, size);
    s.damping = proportionIn(DAMPING_RANGE, damping);
    // The reverb takes its predelay as a fader of 250 * x^2 ms.
    s.predelay = std::sqrt(predelay / 250.0f);
    s.lowpass = 0.3f + 0.7f * highs;
    s.highpass = 1.0f - (0.3f + 0.7f * lows);
    s.wetLevel = mix;
    s.dryLevel = (1.0f - mix) * 0.5f;
    return s;
}

void Reverb::initialize(int numChannels, int sampleRate)
{
    reverbs.resize((size_t)channelPairsFor(numChannels));
    for (auto& reverb : reverbs)
    {
        reverb = std::make_unique<fxcore::CombReverb>((double)sampleRate);
        reverb->setParameters(0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f);
    }
}

void Reverb::updateParams(const SamplerParameters& parameters, bool)
{
    updateParams(parameters.reverbSize->get(), parameters.reverbDamping->get(),
                 parameters.reverbPredelay->get(), parameters.reverbLows->get(),
                 parameters.reverbHighs->get(), parameters.reverbMix->get());
}

void Reverb::updateParams(float size, float damping, float predelay, float lows, float highs, float mix)
{
    const auto s = mapSettings(size, damping, predelay, lows, highs, mix);
    for (auto& reverb : reverbs)
        reverb->setParameters(s.roomSize, s.damping, s.predelay, s.lowpass, s.highpass, s.wetLevel,
                              s.dryLevel);
}

void Reverb::process(juce::AudioBuffer<float>& buffer, int numSamples, int startSample)
{
    if (numSamples <= 0)
        return;
    // Only the pairs the reverb was set up for; channels beyond them pass unchanged.
    forEachChannelPair(buffer, startSample, (int)reverbs.size(),
                       [&](int k, float* left, float* right)
                       { reverbs[(size_t)k]->process(left, right, left, right, numSamples); });
}
