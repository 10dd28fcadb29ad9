/*
 * Keeps two toggle buttons in step with a two-choice parameter through a ParameterAttachment.
 * Clicks reach the parameter only through select. The attachment then calls parameterChanged,
 * which lights the side that matches the value and lets only the unlit, enabled side take clicks.
 * Each side's hover and press state is copied to the other so the pair reacts as one control, and
 * paint draws one outline around both.
 */
#include "CustomChoiceButton.h"

CustomChoiceButton::CustomChoiceButton(const juce::AudioProcessorValueTreeState& apvts,
                                       const juce::Identifier& parameterID, juce::Colour first,
                                       juce::Colour second, const juce::String& leftText,
                                       const juce::String& rightText, CustomHelpTextDisplay* display)
    : CustomComponent(display), leftButton(first, second, false, false, nullptr),
      rightButton(first, second, false, false, nullptr),
      attachment(
          findParameter(apvts, parameterID), [this](float value) { parameterChanged(value); },
          apvts.undoManager),
      outlineColour(first), secondColour(second)
{
    setPaintingIsUnclipped(true);

    leftButton.setButtonText(leftText);
    rightButton.setButtonText(rightText);

    // The sides light as the parameter says and never toggle themselves, so that no click or key press can
    // leave a side showing a choice the parameter does not hold.
    for (auto* side : {&leftButton, &rightButton})
        side->setClickingTogglesState(false);

    leftButton.onClick = [this] { select(0.0f); };
    rightButton.onClick = [this] { select(1.0f); };
    // Each side copies its state to the other, so pointing at or pressing either side shows on
    // both.
    leftButton.onStateChange = [this] { rightButton.setState(leftButton.getState()); };
    rightButton.onStateChange = [this] { leftButton.setState(rightButton.getState()); };

    addAndMakeVisible(leftButton);
    addAndMakeVisible(rightButton);
    // Runs parameterChanged with the current value, so the sides are lit before their first paint.
    attachment.sendInitialUpdate();
}

juce::RangedAudioParameter& CustomChoiceButton::findParameter(const juce::AudioProcessorValueTreeState& apvts,
                                                              const juce::Identifier& parameterID)
{
    auto* parameter = apvts.getParameter(parameterID.toString());
    jassert(parameter != nullptr); // the ID names no parameter of the tree
    return *parameter;
}

void CustomChoiceButton::select(float choice)
{
    // The value is set as one complete gesture, so each click becomes a single step in the tree's
    // undo manager.
    attachment.setValueAsCompleteGesture(choice);
}

void CustomChoiceButton::parameterChanged(float choice)
{
    // A choice below 0.5 lights the left side and one above 0.5 lights the right, so 0 is left and
    // 1 is right.
    const bool leftOn = choice < 0.5f;
    const bool rightOn = choice > 0.5f;
    leftButton.setToggleState(leftOn, juce::dontSendNotification);
    rightButton.setToggleState(rightOn, juce::dontSendNotification);

    const bool enabled = isEnabled();
    // The lit side ignores clicks, so only a click on the other side changes the parameter. While
    // the component is disabled, neither side takes clicks.
    leftButton.setInterceptsMouseClicks(enabled && !leftOn, false);
    rightButton.setInterceptsMouseClicks(enabled && !rightOn, false);

    // The footer follows the selection while the mouse is over this component or either side.
    if (helpTextDisplay != nullptr && isMouseOverOrDragging(true))
        helpTextDisplay->helpTextChanged(getCustomHelpText());
}

juce::String CustomChoiceButton::getCustomHelpText()
{
    // The right side's text is used when it is lit, and the left side's otherwise.
    return rightButton.getToggleState() ? rightButton.getHelpText() : leftButton.getHelpText();
}

void CustomChoiceButton::paint(juce::Graphics& g)
{
    // The sides draw no outline of their own and keep only their outer corners rounded, so
    // together they read as one rounded control.
    for (auto* side : {&leftButton, &rightButton})
    {
        side->outlineThickness = 0.0f;
        side->cornerSize = cornerSize;
    }
    leftButton.roundedCorners = {true, false, true, false};
    rightButton.roundedCorners = {false, true, false, true};

    g.setColour(outlineColour);
    // Inset by half the stroke, so the outline lies wholly inside the bounds.
    g.drawRoundedRectangle(getLocalBounds().toFloat().reduced(0.5f * outlineThickness), cornerSize,
                           outlineThickness);
}

void CustomChoiceButton::resized()
{
    // The left side gets half the width, rounded down, and the right side the rest, so a width of
    // 101 gives 50 and 51.
    const auto leftWidth = juce::jmin(getWidth(), (int)(0.5f * (float)getWidth()));
    leftButton.setBounds(0, 0, leftWidth, getHeight());
    rightButton.setBounds(leftWidth, 0, getWidth() - leftWidth, getHeight());
}

void CustomChoiceButton::enablementChanged()
{
    if (isEnabled())
    {
        // parameterChanged checks isEnabled, so resending the current value restores which side
        // takes clicks.
        attachment.sendInitialUpdate();
    }
    else
    {
        leftButton.setInterceptsMouseClicks(false, false);
        rightButton.setInterceptsMouseClicks(false, false);
    }
    repaint();
}
