#include "Prompt.h"

Prompt::Prompt()
{
    setVisible(false);
    setInterceptsMouseClicks(false, false);
}

void Prompt::openPrompt(const juce::Array<juce::Component*>& components,
                        const std::function<void()>& callback)
{
    // The open prompt's action runs first. When that action opens the prompt again, this opening replaces
    // that one, whose action is dropped: running it could open the prompt once more, and so on without end.
    if (isOpen)
        closePrompt();

    onClose = callback;
    highlightedComponents = components;

    setVisible(true);
    setInterceptsMouseClicks(true, true);
    setWantsKeyboardFocus(true);
    grabKeyboardFocus();
    repaint();
    isOpen = true;
}

void Prompt::closePrompt()
{
    setVisible(false);
    setInterceptsMouseClicks(false, false);
    setWantsKeyboardFocus(false);
    isOpen = false;

    // Cleared before it runs: an action that opens the prompt again keeps the action of that opening.
    if (auto callback = std::exchange(onClose, nullptr))
        callback();
}

juce::Rectangle<int> Prompt::boundsInPrompt(const juce::Component& component) const
{
    return component.getBounds() - getPosition();
}

bool Prompt::hitTest(int x, int y)
{
    if (!isOpen)
        return false;

    for (auto* component : highlightedComponents)
        if (component != nullptr && boundsInPrompt(*component).contains(x, y))
            return false;

    return true;
}

void Prompt::mouseDown(const juce::MouseEvent&)
{
    if (isOpen)
        closePrompt();
}

bool Prompt::keyPressed(const juce::KeyPress& key)
{
    if (!isOpen)
        return false;

    if (key == juce::KeyPress(juce::KeyPress::escapeKey) || key == juce::KeyPress(juce::KeyPress::spaceKey))
    {
        closePrompt();
        return true;
    }

    return false;
}

void Prompt::paint(juce::Graphics& g)
{
    if (!isOpen)
        return;

    const auto theme = getTheme();

    for (auto* component : highlightedComponents)
        if (component != nullptr)
            g.excludeClipRegion(boundsInPrompt(*component));

    g.fillAll(theme.veil);

    const auto width = (float)getWidth();
    const auto side = juce::jmin(0.035f * width, width, (float)getHeight());
    const auto mark = juce::Rectangle<float>(width - side, 0.0f, side, side).reduced(0.01f * width);

    g.setColour(theme.foreground);
    g.drawLine({mark.getTopLeft(), mark.getBottomRight()}, 0.003f * width);
    g.drawLine({mark.getBottomLeft(), mark.getTopRight()}, 0.003f * width);
}
