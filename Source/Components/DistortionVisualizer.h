#pragma once

#include "CustomComponent.h"
#include "Sampler/Distortion.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

/** What "Distortion Density" and "Distortion Mix" do to a wave: a fixed test wave run through the view's own
    distortion, drawn scaled to its range. The wave is distorted afresh, by a freshly initialised distortion,
    whenever one of the two parameters changes, so the same parameters always draw the same picture. */
class DistortionVisualizer : public CustomComponent
{
public:
    static constexpr int testWaveLength = 30000;

    DistortionVisualizer(juce::AudioProcessorValueTreeState& apvts, int sampleRate);

    void paint(juce::Graphics& g) override;
    void enablementChanged() override { repaint(); }

    /** The y of each point of the curve (one every tenth of a pixel) in a view of this size. */
    std::vector<float> sampleCurve(float width, float height);

private:
    /** Fills the test wave and runs it through the distortion, when a parameter changed since it last did. */
    void distortTestWave();

    juce::AudioProcessorValueTreeState& apvts;
    const int sampleRate;
    juce::AudioBuffer<float> testWave{1, testWaveLength};
    Distortion distortion;
    float density = 0.0f;
    float mix = 0.0f;
    juce::ParameterAttachment densityAttachment;
    juce::ParameterAttachment mixAttachment;
    /** Half the distorted wave's peak-to-peak range. */
    float halfRange = 0.0f;
    bool waveIsCurrent = false;
};
