#include "Reverb.h"

#include "SamplerParameters.h"

#include <cmath>

void Reverb::initialize(int numChannels, int sampleRate)
{
    reverbs.resize((size_t)channelPairsFor(numChannels));
    for (auto& reverb : reverbs)
    {
        reverb = std::make_unique<fxcore::CombReverb>();
        reverb->setSampleRate((float)sampleRate);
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
    const float roomSize = (size - 5.0f) / 95.0f;
    const float dampingFader = damping / 95.0f;
    // The reverb takes its predelay as a fader of 250 * x^2 ms.
    const float predelayFader = std::sqrt(predelay / 250.0f);
    const float lowpass = 0.3f + 0.7f * highs;
    const float highpass = 1.0f - (0.3f + 0.7f * lows);
    const float wet = mix;
    const float dry = (1.0f - mix) * 0.5f;
    for (auto& reverb : reverbs)
        reverb->setParameters(roomSize, dampingFader, predelayFader, lowpass, highpass, wet, dry);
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
