/*
 * Turns the three distortion parameter values into shaper settings and a make-up gain, keeps one
 * stereo density shaper per channel pair, and runs them over a block before scaling it. Call
 * initialize before updateParams and process; until then no shapers exist and process applies only
 * the gain.
 */
#include "Distortion.h"

#include "SamplerParameters.h"

#include <cmath>

Distortion::Settings Distortion::mapSettings(float density, float highpass, float mix) noexcept
{
    Settings s;
    s.highpass = highpass;
    s.mix = mix;
    if (density >= 0.0f)
    {
        // Maps density 0..1 to 0.2..1, and output falls as it rises: density 1 gives 0.2 × (1 +
        // e^-3.5) ≈ 0.21, density 0 gives ≈ 1.83.
        s.density = 0.8f * density + 0.2f;
        s.output = 0.2f * (1.0f + std::exp(-7.0f * (s.density - 0.5f)));
        s.outputGain = 1.0f;
    }
    else
    {
        // 0 at the bottom of the range.
        s.density = (density - DENSITY_RANGE.start) * 0.2f * 2.0f;
        s.output = 1.0f;
        // At -0.5 the shaper density is 0 and the gain 5; near 0 from below they approach 0.2 and
        // 1.
        s.outputGain = 1.0f / (4.0f * s.density + 0.2f);
    }
    return s;
}

void Distortion::initialize(int numChannels, int sampleRate)
{
    // Three channels make two pairs; the lone third channel gets its own shaper.
    distortions.resize((size_t)channelPairsFor(numChannels));
    for (auto& distortion : distortions)
    {
        distortion = std::make_unique<fxcore::DensityDistortion>();
        distortion->setSampleRate((double)sampleRate);
    }
}

void Distortion::updateParams(const SamplerParameters& parameters, bool)
{
    updateParams(parameters.distortionDensity->get(), parameters.distortionHighpass->get(),
                 parameters.distortionMix->get());
}

void Distortion::updateParams(float density, float highpass, float mix)
{
    const auto s = mapSettings(density, highpass, mix);
    outputGain = s.outputGain;
    for (auto& distortion : distortions)
        distortion->setParameters(s.density, s.highpass, s.output, s.mix);
}

void Distortion::process(juce::AudioBuffer<float>& buffer, int numSamples, int startSample)
{
    if (numSamples <= 0)
        return;
    // Only the pairs the shapers were set up for; channels beyond them get the gain alone.
    forEachChannelPair(buffer, startSample, (int)distortions.size(),
                       [&](int k, float* left, float* right)
                       { distortions[(size_t)k]->process(left, right, numSamples); });
    buffer.applyGain(startSample, numSamples, outputGain);
}
