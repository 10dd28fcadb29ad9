/*
 * A toggle button drawn as a rounded plate with an icon or text, which can depend on another
 * toggle. While linked, it is shown on only while both are on. It listens to the linked button to
 * take over its hover and press look, and it lends its own look while that one is off. userClick
 * tells a user's click apart from a parameter setting the toggle.
 */
#include "CustomToggleableButton.h"

#include "CustomLookAndFeel.h"
#include "Fonts.h"
#include "Palette.h"

CustomToggleableButton::CustomToggleableButton(juce::Colour main, juce::Colour second, bool invert,
                                               bool isFlat, CustomHelpTextDisplay* display)
    : juce::Button({}), CustomHelpTextProvider(this, display), mainColour(main), secondColour(second),
      invertColours(invert), flat(isFlat), innerShadow(defaultTheme.foreground.withAlpha(0.25f), 3, {0, 2}, 0)
{
    setClickingTogglesState(true);
}

CustomToggleableButton::~CustomToggleableButton()
{
    // listenedTo gives null once the linked button is deleted, so no listener is removed from a
    // deleted button.
    if (auto* linked = listenedTo.getComponent())
        linked->removeListener(this);
}

void CustomToggleableButton::linkTo(CustomToggleableButton& button)
{
    if (auto* previous = listenedTo.getComponent())
        previous->removeListener(this);

    linkedButton = &button;
    listenedTo = &button;
    button.addListener(this);
    // Toggles by click only while the linked button is on; otherwise clicked() turns both on.
    setClickingTogglesState(button.getToggleState());
}

bool CustomToggleableButton::isShownOn() const
{
    auto on = getToggleState();
    if (linkedButton != nullptr)
        on = on && linkedButton->getToggleState();

    // A pressed button shows the state a click would give: off and pressed reads as on, on and
    // pressed as off.
    return on != (getState() == buttonDown);
}

juce::Rectangle<float> CustomToggleableButton::getIconArea() const
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    const auto left = juce::jlimit(0.0f, w, iconInsets.left);
    const auto top = juce::jlimit(0.0f, h, iconInsets.top);
    // Right and bottom are limited to what left and top leave, so the area never has a negative
    // size: width 20 with insets 15 and 10 gives right 5 and width 0.
    const auto right = juce::jlimit(0.0f, w - left, iconInsets.right);
    const auto bottom = juce::jlimit(0.0f, h - top, iconInsets.bottom);
    return {left, top, w - left - right, h - top - bottom};
}

void CustomToggleableButton::paintButton(juce::Graphics& g, bool, bool shouldDrawButtonAsDown)
{
    const auto bounds = getLocalBounds().toFloat();

    auto on = getToggleState();
    if (linkedButton != nullptr)
        on = on && linkedButton->getToggleState();
    const bool shownOn = on != shouldDrawButtonAsDown;

    const auto plate = [&](float inset)
    {
        const auto r = bounds.reduced(inset);
        juce::Path p;
        p.addRoundedRectangle(r.getX(), r.getY(), r.getWidth(), r.getHeight(), cornerSize, cornerSize,
                              roundedCorners.topLeft, roundedCorners.topRight, roundedCorners.bottomLeft,
                              roundedCorners.bottomRight);
        return p;
    };

    if (shownOn)
    {
        // The fill is inset a third of the outline thickness and the stroke two thirds: a stroke
        // of thickness t spreads t/2 to either side of its path, so its outer edge stays about t/6
        // inside the bounds.
        const auto p = plate(0.33f * outlineThickness);
        g.setColour(invertColours ? secondColour : mainColour);
        g.fillPath(p);
        if (!flat)
            innerShadow.render(g, p);
    }
    else if (!flat)
    {
        g.setColour(mainColour);
        g.strokePath(plate(0.66f * outlineThickness), juce::PathStrokeType(outlineThickness));
    }

    // When on, the icon takes whichever colour the plate did not; when off, both use mainColour.
    const auto iconColour = shownOn ? (invertColours ? mainColour : secondColour) : mainColour;
    const auto& icon = (!shownOn && !offIcon.isEmpty()) ? offIcon : onIcon;
    const auto iconArea = getIconArea();

    // An icon takes priority; the text is drawn only when there is no icon.
    if (!icon.isEmpty())
    {
        if (!iconArea.isEmpty())
        {
            g.setColour(iconColour);
            g.fillPath(icon, icon.getTransformToScaleToFit(iconArea, true, iconPlacement));
        }
    }
    else if (getButtonText().isNotEmpty())
    {
        g.setColour(iconColour);
        g.setFont(getInterBold().withHeight(0.381f * bounds.getHeight()));
        g.drawText(getButtonText(), bounds, juce::Justification::centred, true);
    }

    CustomLookAndFeel::drawDisabledVeil(g, *this);
}

void CustomToggleableButton::mouseUp(const juce::MouseEvent& e)
{
    // userClick is true only while the base class handles the release, and the setter restores it
    // on leaving the scope.
    const juce::ScopedValueSetter<bool> clicking(userClick, true);
    juce::Button::mouseUp(e);
}

void CustomToggleableButton::handleCommandMessage(int commandId)
{
    // Key presses and accessibility actions click through here.
    const juce::ScopedValueSetter<bool> clicking(userClick, true);
    juce::Button::handleCommandMessage(commandId);
}

void CustomToggleableButton::clicked()
{
    // A dependent toggle clicked while the toggle it depends on is off turns both on. Its attachment also
    // reaches here when a parameter sets the toggle: that must not turn the other on.
    if (userClick && linkedButton != nullptr && !linkedButton->getToggleState())
    {
        // Switched on with a synchronous notification so that its listeners act first; the pressed
        // look lent by buttonStateChanged is then cleared. This toggle did not change on click, so
        // it is set on without notifying.
        linkedButton->setToggleState(true, juce::sendNotificationSync);
        linkedButton->setState(buttonNormal);
        setToggleState(true, juce::dontSendNotification);
        repaint();
    }
}

void CustomToggleableButton::buttonStateChanged()
{
    // While the toggle this one depends on is off, hovering or pressing this one lights both.
    if (followingLinked || linkedButton == nullptr || linkedButton->getToggleState())
        return;

    // leadingLinked keeps the linked button's state change from returning through
    // buttonStateChanged(Button*) and undoing it.
    const juce::ScopedValueSetter<bool> leading(leadingLinked, true);
    linkedButton->setState(getState());
    linkedButton->repaint();
}

void CustomToggleableButton::buttonStateChanged(juce::Button* button)
{
    // Ignores other buttons and the echo of a state this button has just lent.
    if (button != linkedButton || linkedButton == nullptr || leadingLinked)
        return;

    const bool linkedOn = linkedButton->getToggleState();
    setClickingTogglesState(linkedOn);

    // While the other is on this one takes its look; once it is off, no look taken from it stays behind (a
    // quick click leaves the switch pressed for a moment after it has turned off).
    const juce::ScopedValueSetter<bool> following(followingLinked, true);
    setState(linkedOn ? linkedButton->getState() : buttonNormal);
    repaint();
}

void CustomToggleableButton::enablementChanged()
{
    if (!isEnabled() && !cursorSaved)
    {
        savedCursor = getMouseCursor();
        cursorSaved = true;
        setMouseCursor(juce::MouseCursor::NormalCursor);
    }
    else if (isEnabled() && cursorSaved)
    {
        cursorSaved = false;
        setMouseCursor(savedCursor);
    }

    repaint();
}
