#pragma once

#include "CustomComponent.h"
#include "CustomToggleableButton.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** A two-sided selector for a two-choice parameter: the side of the current choice is lit; clicking the other
    side selects it as one undoable gesture. */
class CustomChoiceButton : public CustomComponent
{
public:
    CustomChoiceButton(const juce::AudioProcessorValueTreeState& apvts, const juce::Identifier& parameterID,
                       juce::Colour first, juce::Colour second, const juce::String& leftText,
                       const juce::String& rightText, CustomHelpTextDisplay* display);

    /** The help text of the selected side. */
    juce::String getCustomHelpText() override;
    void paint(juce::Graphics&) override;
    void resized() override;
    void enablementChanged() override;

    CustomToggleableButton leftButton;
    CustomToggleableButton rightButton;

private:
    juce::RangedAudioParameter& findParameter(const juce::AudioProcessorValueTreeState& apvts,
                                              const juce::Identifier& parameterID);
    void parameterChanged(float choice);
    void select(float choice);

public:
    juce::ParameterAttachment attachment;
    juce::Colour outlineColour;
    juce::Colour secondColour;
    float outlineThickness = 1.0f;
    float cornerSize = 0.0f;
};
