#pragma once

#include "CustomHelpText.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <umbra/Umbra.h>

/** An icon toggle: an outline while off, a filled plate with the icon in the second colour while on. A press
    previews the state a click would give. A toggle may depend on another (the loop portions on the loop
    switch): it then looks on only while both are on, and clicking it while the other is off turns both on. */
class CustomToggleableButton : public juce::Button,
                               public juce::Button::Listener,
                               public CustomHelpTextProvider
{
public:
    CustomToggleableButton(juce::Colour mainColour, juce::Colour secondColour, bool invertColours, bool flat,
                           CustomHelpTextDisplay* display);
    ~CustomToggleableButton() override;

    /** Makes this toggle depend on `button`: sets linkedButton, listens to it, and takes clicks as toggles
        only while it is on. */
    void linkTo(CustomToggleableButton& button);

    /** Whether the toggle looks on now (pressing previews the other state). */
    bool isShownOn() const;

    void enablementChanged() override;
    void clicked() override;
    void paintButton(juce::Graphics&, bool shouldDrawButtonAsHighlighted,
                     bool shouldDrawButtonAsDown) override;
    void buttonStateChanged() override;
    void buttonClicked(juce::Button*) override {}
    void buttonStateChanged(juce::Button*) override;

    juce::Colour mainColour;
    juce::Colour secondColour;
    bool invertColours;
    bool flat;
    float outlineThickness = 1.0f;
    float cornerSize = 0.0f;

    struct Corners
    {
        bool topLeft = true, topRight = true, bottomLeft = true, bottomRight = true;
    };
    Corners roundedCorners;

    struct Insets
    {
        float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;
    };
    Insets iconInsets;

    juce::Path onIcon;
    juce::Path offIcon;
    juce::Justification iconPlacement = juce::Justification::centred;
    juce::MouseCursor savedCursor;
    umbra::InnerShadows innerShadow;
    CustomToggleableButton* linkedButton = nullptr;

protected:
    void mouseUp(const juce::MouseEvent&) override;
    void handleCommandMessage(int commandId) override;

private:
    juce::Rectangle<float> getIconArea() const;

    // Whether savedCursor holds the cursor from before disabling; a button disabled twice keeps the first.
    bool cursorSaved = false;
    // Set while a click of the user's (mouse, key or accessibility) is handled: only such a click turns the
    // toggle this one depends on on, not a toggle state set from a parameter.
    bool userClick = false;
    // Set while this toggle lends its look to the one it depends on, and while it takes that one's look.
    bool leadingLinked = false;
    bool followingLinked = false;
    // The toggle this one listens to, watched so that it is never touched after it has gone.
    juce::Component::SafePointer<juce::Button> listenedTo;
};
