#pragma once

#include "CustomHelpText.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** A slider whose help text reads "<parameter>: <value> <unit>", from the properties its attachment and its
    owner set (ComponentProps). */
class CustomRotary : public juce::Slider, public CustomHelpTextProvider
{
public:
    CustomRotary() : CustomHelpTextProvider(this) {}

    juce::String getCustomHelpText() override;
};

/** Binds a slider to a parameter of the tree; the slider shows the value with as many decimals as the
    parameter's step has, and names the parameter in its help text. */
class CustomRotaryAttachment
{
public:
    CustomRotaryAttachment(juce::AudioProcessorValueTreeState& apvts, const juce::String& parameterID,
                           juce::Slider& slider);

    /** Decimals for values on a grid of this step: 0 for 1, 1 for 0.1, 2 for 0.01; -1 for no step. */
    static int decimalsForInterval(float interval);

    juce::AudioProcessorValueTreeState::SliderAttachment attachment;
};
