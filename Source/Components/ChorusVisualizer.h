#pragma once

#include "CustomComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

/** The chorus's delay modulation: a sine whose frequency follows "Chorus Rate", whose swing follows "Chorus
    Depth" and whose centre follows "Chorus Center Delay", over a faint centre line. */
class ChorusVisualizer : public CustomComponent
{
public:
    /** The sample rate plays no part in the drawing. */
    ChorusVisualizer(juce::AudioProcessorValueTreeState& apvts, int sampleRate);

    void paint(juce::Graphics& g) override;
    void enablementChanged() override { repaint(); }

    /** The y of each point of the curve (one every tenth of a pixel) in a view of this size. */
    std::vector<float> sampleCurve(float width, float height) const;

private:
    juce::AudioProcessorValueTreeState& apvts;
    float rate = 0.0f;
    float depth = 0.0f;
    float centerDelay = 0.0f;
    juce::ParameterAttachment rateAttachment;
    juce::ParameterAttachment depthAttachment;
    juce::ParameterAttachment centerDelayAttachment;
};
