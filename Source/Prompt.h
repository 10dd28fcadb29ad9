#pragma once

#include "CustomComponent.h"

#include <functional>

/** The editor's modal layer: a translucent veil over the editor that leaves chosen sibling components
    uncovered and usable, with a close mark in its top-right corner. A click on the veil, Escape or Space
    closes it and runs the close action of the opening, once. */
class Prompt : public CustomComponent
{
public:
    Prompt();

    /** Opens the prompt (closing an open one first, whose close action runs) leaving `highlightedComponents`,
        siblings of the prompt, usable; `onClose` runs when it closes. */
    void openPrompt(const juce::Array<juce::Component*>& highlightedComponents,
                    const std::function<void()>& onClose);
    /** Closes the prompt; the close action of the opening runs, at most once. */
    void closePrompt();

    bool isPromptOpen() const noexcept { return isOpen; }

    void paint(juce::Graphics&) override;
    bool keyPressed(const juce::KeyPress&) override;
    bool hitTest(int x, int y) override;
    void mouseDown(const juce::MouseEvent&) override;

private:
    juce::Rectangle<int> boundsInPrompt(const juce::Component& component) const;

    bool isOpen = false;
    juce::Array<juce::Component*> highlightedComponents;
    std::function<void()> onClose;
};
