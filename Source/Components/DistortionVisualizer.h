#pragma once

#include "CustomComponent.h"
#include "Sampler/Distortion.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

/** What "Distortion Density" and "Distortion Mix" do to a wave: a fixed test wave run through the view's own
    distortion, drawn scaled to its range. The samples the curve shows are distorted afresh, by a freshly
    initialised distortion, whenever one of the two parameters or the width changes, so the same parameters
    always draw the same picture. */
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
    /** Distorts the samples a view of this width shows, when a parameter or the width changed since. */
    void distortShownSamples(float width);

    juce::AudioProcessorValueTreeState& apvts;
    const int sampleRate;
    /** The test wave as it goes into the distortion: filled once, never distorted itself. */
    juce::AudioBuffer<float> testWave{1, testWaveLength};
    /** Where the test wave is lowest and highest. */
    int lowestSample = 0;
    int highestSample = 0;
    /** The samples the curve's points show, then the wave's lowest and its highest, distorted. */
    juce::AudioBuffer<float> shownSamples;
    Distortion distortion;
    float density = 0.0f;
    float mix = 0.0f;
    juce::ParameterAttachment densityAttachment;
    juce::ParameterAttachment mixAttachment;
    /** Half the distorted wave's peak-to-peak range. */
    float halfRange = 0.0f;
    /** The width `shownSamples` were distorted for; negative after a parameter moved. */
    float shownWidth = -1.0f;
};
