/*
 * Turns a press, drag and release into an x range: mouseDown and mouseDrag track the two ends,
 * paint shows the span or a hover line, and mouseUp hides the selector and reports through
 * onSelect.
 */
#include "RangeSelector.h"

int RangeSelector::viewX(const juce::MouseEvent& event) const
{
    // event.x is relative to the selector; adding getX gives the parent's x, clamped to the
    // selector's span, and paint subtracts getX again to draw.
    return std::clamp(event.x + getX(), getX(), getX() + getWidth());
}

void RangeSelector::paint(juce::Graphics& g)
{
    if (!active)
        return;
    const auto colour = getTheme().secondaryAccent;
    // Half of 0.45% of the width, so 2.25 px on a 1000 px view.
    const float line = 0.5f * 0.0045f * (float)getWidth(), h = (float)getHeight();
    const auto lineAt = [&](float x) { g.fillRect(juce::Rectangle<float>(x - line / 2.0f, 0.0f, line, h)); };
    if (dragging)
    {
        const float a = (float)(std::min(startX, endX) - getX()),
                    b = (float)(std::max(startX, endX) - getX());
        g.setColour(colour.withAlpha(0.15f));
        g.fillRect(juce::Rectangle<float>(a, 0.0f, b - a, h));
        g.setColour(colour);
        lineAt(a);
        lineAt(b);
    }
    else if (isMouseOver())
    {
        g.setColour(colour);
        lineAt((float)getMouseXYRelative().x);
    }
}

void RangeSelector::mouseDown(const juce::MouseEvent& event)
{
    if (!active || dragging)
        return;
    dragging = true;
    startX = endX = viewX(event);
    repaint();
}

void RangeSelector::mouseDrag(const juce::MouseEvent& event)
{
    if (!active || !dragging)
        return;
    endX = viewX(event);
    repaint();
}

void RangeSelector::mouseUp(const juce::MouseEvent& event)
{
    if (!active || !dragging)
        return;
    endX = viewX(event);
    active = false;
    setVisible(false);
    setInterceptsMouseClicks(false, false);
    // The ends come out in order: a drag from 120 back to 80 reports (80, 120).
    if (onSelect)
        onSelect(std::min(startX, endX), std::max(startX, endX));
}

void RangeSelector::mouseMove(const juce::MouseEvent&)
{
    repaint();
}
