#pragma once

#include "CustomComponent.h"
#include "Sampler/BandEQ.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The equaliser's response on a logarithmic frequency axis from 20 Hz to 17.5 kHz, with a bar at each
    crossover frequency that is dragged sideways to move it and double-clicked to reset it. The curve comes
    from the view's own equaliser, designed from the parameters at every repaint. */
class FilterResponse : public CustomComponent
{
public:
    /** Parts of the view under the pointer. */
    enum Part
    {
        NONE = 0,
        LOW_CUTOFF_BAR = 1,
        HIGH_CUTOFF_BAR = 2
    };

    FilterResponse(juce::AudioProcessorValueTreeState& apvts, int sampleRate);

    juce::String getCustomHelpText() override;
    void paint(juce::Graphics& g) override;
    void enablementChanged() override { repaint(); }
    void mouseMove(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseDoubleClick(const juce::MouseEvent& event) override;

    /** The x of a frequency on the axis spanning these bounds (20 Hz at the left edge, 17.5 kHz at the
        right-most pixel). */
    float freqToPos(juce::Rectangle<float> bounds, float freq) const;
    /** The frequency shown at x on the axis spanning these bounds. */
    float posToFreq(juce::Rectangle<float> bounds, float pos) const;
    /** The cutoff bar within reach of (x, y): the nearer one, the low bar on a tie; NONE when neither. */
    int getClosestPartInRange(int x, int y) const;

    /** The equaliser's levels in dB at one frequency per pixel column of a view this wide. */
    juce::Array<double> computeLevels(float width);
    /** The response curve and the two bars' rectangles for a view of this size. */
    struct Drawing
    {
        juce::Path curve;
        float thickness = 0.0f;
        juce::Rectangle<float> barRects[2][2]; // [bar][above, below the opening]; empty when not drawn
    };
    Drawing createDrawing(float width, float height);

private:
    juce::AudioProcessorValueTreeState& apvts;
    BandEQ eq;
    float lowFreq = 0.0f;
    float highFreq = 0.0f;
    float lowGain = 0.0f;
    float midGain = 0.0f;
    float highGain = 0.0f;
    juce::ParameterAttachment lowFreqAttachment;
    juce::ParameterAttachment highFreqAttachment;
    juce::ParameterAttachment lowGainAttachment;
    juce::ParameterAttachment midGainAttachment;
    juce::ParameterAttachment highGainAttachment;
    bool dragging = false;
    int dragTarget = NONE;
};
