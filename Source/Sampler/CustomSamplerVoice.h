#pragma once

#include "SamplerParameters.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** One voice of the synthesiser: plays the loaded sample for one note. */
class CustomSamplerVoice : public juce::SynthesiserVoice
{
public:
    CustomSamplerVoice(const SamplerParameters& params, int blockSize, bool initialize);
    ~CustomSamplerVoice() override;

    bool canPlaySound(juce::SynthesiserSound*) override { return true; }
    void startNote(int midiNoteNumber, float velocity, juce::SynthesiserSound*, int currentPitchWheelPosition) override;
    void stopNote(float velocity, bool allowTailOff) override;
    void pitchWheelMoved(int newPitchWheelValue) override;
    void controllerMoved(int controllerNumber, int newControllerValue) override;
    void renderNextBlock(juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) override;
    void setCurrentPlaybackSampleRate(double newRate) override;

    /** Stops the voice at once, without a release. */
    void immediateHalt();
    /** Prepares the voice for the sample that was just installed. */
    void initializeSample();
    float getEnvelopeGain() const;

private:
    const int blockSize;
    const SamplerParameters& params;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CustomSamplerVoice)
};
