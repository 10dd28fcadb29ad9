#pragma once

#include "Components/ReverbResponseThread.h"
#include "CustomComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** What the reverb does to a short sound: the envelope of its response to a chirp, mirrored about the centre
    line, with a bar at the left edge for the dry share of the mix. The response is rendered by a thread of
    its own and taken from its queue 30 times a second; "Reverb Lows" and "Reverb Highs" only scale the
    drawing. */
class ReverbResponse : public CustomComponent, public juce::Timer
{
public:
    explicit ReverbResponse(juce::AudioProcessorValueTreeState& apvts);

    void paint(juce::Graphics& g) override;
    void enablementChanged() override { repaint(); }
    /** Takes the newest rendered response, if one arrived. */
    void timerCallback() override;

    /** The envelope for a view of this size, from the response on display. */
    juce::Path createEnvelope(float width, float height) const;
    /** The dry bar for a view of this size. */
    juce::Rectangle<float> getDryBar(float width, float height) const;

    /** The response on display: one channel, cleared until the first render arrives. */
    const juce::AudioBuffer<float>& getDisplayBuffer() const noexcept { return displayBuffer; }

private:
    juce::AudioProcessorValueTreeState& apvts;
    float lows = 0.0f;
    float highs = 0.0f;
    float mix = 0.0f;
    juce::ParameterAttachment lowsAttachment;
    juce::ParameterAttachment highsAttachment;
    juce::ParameterAttachment mixAttachment;
    ReverbResponseThread responseThread;
    juce::AudioBuffer<float> displayBuffer{1, 48000};
};
