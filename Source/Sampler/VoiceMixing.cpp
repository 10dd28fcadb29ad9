// Mixing a voice's block into the output (the channel mapping), and the fade-out of a hard-stopped note.

#include "CustomSamplerVoice.h"

#include <algorithm>

void CustomSamplerVoice::mixInto(juce::AudioBuffer<float>& output, int startSample, int numSamples) const
{
    const int voiceChannels = voiceBuffer.getNumChannels();
    const int outputChannels = output.getNumChannels();
    if (voiceChannels == 0 || outputChannels == 0)
        return;

    if (params.monoOutput->get())
    {
        const float g = 1.0f / (float)voiceChannels;
        for (int j = 0; j < outputChannels; ++j)
            for (int c = 0; c < voiceChannels; ++c)
                output.addFrom(j, startSample, voiceBuffer, c, 0, numSamples, g);
        return;
    }

    if (voiceChannels > outputChannels)
    {
        // Each output averages its share of the voice's channels.
        const float r = (float)voiceChannels / (float)outputChannels;
        for (int j = 0; j < outputChannels; ++j)
        {
            const int lo = (int)((float)j * r);
            const int hi = std::min(voiceChannels, (int)((float)(j + 1) * r));
            if (hi <= lo)
                continue;
            const float g = 1.0f / (float)(hi - lo);
            for (int c = lo; c < hi; ++c)
                output.addFrom(j, startSample, voiceBuffer, c, 0, numSamples, g);
        }
        return;
    }

    // Each voice channel feeds its share of the outputs at full level.
    const float r = (float)outputChannels / (float)voiceChannels;
    for (int c = 0; c < voiceChannels; ++c)
    {
        const int lo = (int)((float)c * r);
        const int hi = std::min(outputChannels, (int)((float)(c + 1) * r));
        for (int j = lo; j < hi; ++j)
            output.addFrom(j, startSample, voiceBuffer, c, 0, numSamples);
    }
}

void CustomSamplerVoice::addHaltFade(int numSamples)
{
    if (haltFadeIndex >= HALT_FADE_FRAMES)
        return;
    // In the voice's own channels, so the fade reaches every output the voice plays on, mapped as the voice.
    const int channels = std::min(haltBuffer.getNumChannels(), voiceBuffer.getNumChannels());
    const int count = std::min(numSamples, HALT_FADE_FRAMES - haltFadeIndex);
    for (int k = 0; k < channels; ++k)
    {
        const float* halt = haltBuffer.getReadPointer(k);
        float* out = voiceBuffer.getWritePointer(k);
        for (int i = 0; i < count; ++i)
            out[i] += halt[haltFadeIndex + i] * (float)(HALT_FADE_FRAMES - haltFadeIndex - i) /
                      (float)HALT_FADE_FRAMES;
    }
    haltFadeIndex += count;
}
