#include "Reverb.h"

#include "SamplerParameters.h"

#include <algorithm>
#include <cmath>

void Reverb::initialize(int numChannels, int sampleRate)
{
    const int pairs = std::max(0, numChannels / 2 + numChannels % 2);
    reverbs.resize((size_t)pairs);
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
    const int channels = buffer.getNumChannels();
    // Only the pairs the reverb was set up for; channels beyond them pass unchanged.
    const int pairs = std::min((int)reverbs.size(), channels / 2 + channels % 2);
    for (int k = 0; k < pairs; ++k)
    {
        float* left = buffer.getWritePointer(2 * k, startSample);
        float* right = 2 * k + 1 < channels ? buffer.getWritePointer(2 * k + 1, startSample) : left;
        reverbs[(size_t)k]->process(left, right, left, right, numSamples);
    }
}
