#pragma once

#include "CustomComponent.h"

#include <functional>

/** A transparent picker over the waveform editor: while a selection is asked for, a press and a drag mark a
    region, and the release reports its two ends (the smaller first), in the editor view's x coordinates. */
class RangeSelector : public CustomComponent
{
public:
    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseMove(const juce::MouseEvent& event) override;

    bool active = false;   // a selection is being asked for
    bool dragging = false; // the press of the selection happened
    int startX = 0, endX = 0;
    std::function<void(int, int)> onSelect;

private:
    /** The event's x in the editor view, kept over the selector. */
    int viewX(const juce::MouseEvent& event) const;
};
