#pragma once

#include "CustomLookAndFeel.h"

/** The sample gain slider: a level wedge with a thumb below it and the value above its right end. */
class VolumeSliderLookAndFeel : public CustomLookAndFeel
{
public:
    void drawLinearSlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                          float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                          juce::Slider&) override;
    juce::Label* createSliderTextBox(juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout(juce::Slider&) override;
};

/** Which envelope curve a curve-shape rotary shows. */
enum EnvelopeSlider
{
    ATTACK_CURVE = 0,
    RELEASE_CURVE = 1
};

/** The curve that a shape value k (-10..10) gives over `width` points (one per pixel): rising for the
    attack, falling for the release, a straight line for k near 0. Empty for a width of 0. */
juce::Path makeEnvelopeCurve(EnvelopeSlider kind, float k, int width, float height);

/** Draws the envelope curve that a curve-shape rotary's value gives. */
void drawEnvelopeCurveSlider(juce::Graphics& g, EnvelopeSlider kind, const Colors& theme, int x, int y,
                             int width, int height, juce::Slider& slider);

/** The curve-shape rotaries of the attack and the release. */
template <EnvelopeSlider kind>
class EnvelopeSliderLookAndFeel : public CustomLookAndFeel
{
public:
    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float, float, float,
                          juce::Slider& slider) override
    {
        drawEnvelopeCurveSlider(g, kind, theme, x, y, width, height, slider);
    }
};
