#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Shows the help text of whatever is under the mouse (the editor's footer line). */
class CustomHelpTextDisplay
{
public:
    virtual ~CustomHelpTextDisplay() = default;
    virtual void helpTextChanged(const juce::String& newText) = 0;
};

/** Gives a component a help text that may depend on where the mouse is, and tells a display when the text
    changes while the mouse is over the component. */
class CustomHelpTextProvider
{
public:
    explicit CustomHelpTextProvider(juce::Component* owner, CustomHelpTextDisplay* display = nullptr)
        : owner(owner), helpTextDisplay(display)
    {
    }
    virtual ~CustomHelpTextProvider() = default;

    /** The text to show; by default the owner's own help text. */
    virtual juce::String getCustomHelpText() { return owner->getHelpText(); }

    /** Sets the owner's help text; when it changed while the mouse is over the owner, the display shows the
        new text at once. */
    virtual void setCustomHelpText(const juce::String& newText);

protected:
    juce::Component* owner;
    CustomHelpTextDisplay* helpTextDisplay;
};
