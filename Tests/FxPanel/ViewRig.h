#pragma once

// What the effects panel's views need around them in a test: the plug-in's look-and-feel in force (as the
// editor installs it) and a parent that provides the palette, and mouse events as JUCE delivers them.

#include "../Controls/ControlsTestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <vector>

namespace fxpaneltest
{
/** A parent holding a palette, with a look-and-feel of that palette installed as the default while it lives.
    Build it before the views it hosts, so that they bind to its look-and-feel. */
struct ThemedHost : public ScopedDefaultLookAndFeel<>, public ThemedParent
{
    explicit ThemedHost(const Colors& colours = defaultTheme) : ThemedParent(colours)
    {
        ScopedDefaultLookAndFeel<>::lookAndFeel.setTheme(colours);
    }

    ~ThemedHost() override { removeAllChildren(); }

    /** Adds the view at these bounds and lets it take the palette. */
    void host(juce::Component& view, juce::Rectangle<int> bounds)
    {
        setBounds(bounds.withPosition(0, 0));
        setVisible(true);
        view.setBounds(bounds.withPosition(0, 0));
        addAndMakeVisible(view);
        sendLookAndFeelChange();
    }
};

/** A mouse event of the main mouse source at `position`, pressed at `downPosition`, both in `component`'s
    coordinates, as `component` itself receives it. */
inline juce::MouseEvent mouseEvent(juce::Component& component, juce::Point<float> position,
                                   juce::Point<float> downPosition, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position,
                            juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component,
                            &component, now, downPosition, now, clicks, position != downPosition);
}

inline juce::MouseEvent mouseEvent(juce::Component& component, juce::Point<float> position)
{
    return mouseEvent(component, position, position);
}

/** Sets a parameter, in its own units, as the host does. */
inline void setParameter(juce::AudioProcessorValueTreeState& apvts, const juce::String& id, float value)
{
    auto* parameter = apvts.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

/** A parameter's value in its own units. */
inline float parameterValue(juce::AudioProcessorValueTreeState& apvts, const juce::String& id)
{
    auto* parameter = apvts.getParameter(id);
    return parameter->convertFrom0to1(parameter->getValue());
}

/** The points a path passes through, in order. */
inline std::vector<juce::Point<float>> pathPoints(const juce::Path& path)
{
    std::vector<juce::Point<float>> result;
    for (juce::Path::Iterator it(path); it.next();)
        if (it.elementType == juce::Path::Iterator::startNewSubPath ||
            it.elementType == juce::Path::Iterator::lineTo)
            result.push_back({it.x1, it.y1});
    return result;
}

/** Waits until the parameter tree's state holds the parameter's value: the tree takes parameter changes on
    a timer, and records them in the undo manager when it does. */
inline bool waitUntilStored(juce::AudioProcessorValueTreeState& apvts, const juce::String& id)
{
    const auto stored = [&]
    {
        const auto value = apvts.state.getChildWithProperty("id", id).getProperty("value");
        return !value.isVoid() && std::abs((float)value - parameterValue(apvts, id)) < 1.0e-3f;
    };
    const auto giveUpAt = juce::Time::getMillisecondCounter() + 3000;
    while (!stored() && juce::Time::getMillisecondCounter() < giveUpAt)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    return stored();
}
} // namespace fxpaneltest
