#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

/** The parameter of the tree with this ID: the views ask only for IDs the parameter layout defines. */
inline juce::RangedAudioParameter& parameterOf(const juce::AudioProcessorValueTreeState& apvts,
                                               const juce::String& id)
{
    auto* parameter = apvts.getParameter(id);
    jassert(parameter != nullptr);
    return *parameter;
}

/** A parameter attachment's callback for a view that draws from the value: it keeps the value in `field`
    and repaints the view. */
inline std::function<void(float)> storeAndRepaint(float& field, juce::Component& view)
{
    return [&field, &view](float value)
    {
        field = value;
        view.repaint();
    };
}
