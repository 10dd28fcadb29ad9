/*
 * Keeps the chosen colour apart from the colour shown: applyColour derives all of ShapeButton's
 * colours from it, at half alpha while disabled, and runs again whenever the colour, the parent or
 * the enablement changes.
 */
#include "CustomShapeButton.h"

CustomShapeButton::CustomShapeButton(juce::Colour c, const juce::Path& shape, CustomHelpTextDisplay* display)
    : juce::ShapeButton({}, c, c, c), CustomHelpTextProvider(this, display), colour(c)
{
    // Keeps the shape's proportions without resizing the button, and draws no drop shadow.
    setShape(shape, false, true, false);
}

void CustomShapeButton::setShapeColour(juce::Colour newColour)
{
    colour = newColour;
    applyColour();
    repaint();
}

void CustomShapeButton::applyColour()
{
    const auto shown = colour.withMultipliedAlpha(isEnabled() ? 1.0f : 0.5f);
    // Normal, hover and pressed get the same colour, so only enablement changes the look.
    setColours(shown, shown, shown);
}

void CustomShapeButton::parentHierarchyChanged()
{
    juce::ShapeButton::parentHierarchyChanged(); // where the keyboard shortcuts follow the window
    applyColour();
}

void CustomShapeButton::enablementChanged()
{
    applyColour();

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
