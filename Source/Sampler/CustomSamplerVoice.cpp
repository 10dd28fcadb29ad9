#include "CustomSamplerVoice.h"

CustomSamplerVoice::CustomSamplerVoice(const SamplerParameters& p, int size, bool initialize)
    : blockSize(size), params(p)
{
    if (initialize)
        initializeSample();
}

CustomSamplerVoice::~CustomSamplerVoice() = default;

void CustomSamplerVoice::startNote(int, float, juce::SynthesiserSound*, int) {}

void CustomSamplerVoice::stopNote(float, bool)
{
    clearCurrentNote();
}

void CustomSamplerVoice::pitchWheelMoved(int) {}
void CustomSamplerVoice::controllerMoved(int, int) {}
void CustomSamplerVoice::renderNextBlock(juce::AudioBuffer<float>&, int, int) {}

void CustomSamplerVoice::setCurrentPlaybackSampleRate(double newRate)
{
    if (newRate == 0.0)
        return;
    juce::SynthesiserVoice::setCurrentPlaybackSampleRate(newRate);
}

void CustomSamplerVoice::immediateHalt()
{
    clearCurrentNote();
}

void CustomSamplerVoice::initializeSample() {}

float CustomSamplerVoice::getEnvelopeGain() const
{
    return 0.0f;
}
