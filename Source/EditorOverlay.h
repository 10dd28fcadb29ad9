#pragma once

#include "CustomComponent.h"

#include <umbra/Umbra.h>

/** Paints the panels behind the controls that float over the waveform editor: the bar along its top (file
    selector on the left, transport on the right, the waveform-mode pill between them while that mode is on)
    and the box in its bottom-right corner (fit and pin). Takes no mouse clicks. */
class EditorOverlay : public CustomComponent
{
public:
    EditorOverlay();

    void paint(juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;

    /** The two panels of the bar, and the pill between them while `showWaveformMode` is set. */
    juce::Path barPanels() const;
    juce::Path waveformModePill() const;
    /** The corner box, snapped outward to whole pixels. */
    juce::Path cornerBox() const;

    umbra::DropShadows panelShadow;
    umbra::DropShadows cornerShadow;
    // The pill's shadow is the panels' own, cached apart so that neither shape evicts the other.
    umbra::DropShadows pillShadow;
    bool showWaveformMode = false;
};
