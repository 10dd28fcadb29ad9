#pragma once

#include <juce_graphics/juce_graphics.h>

/** Where everything in the editor window goes. Every size is a proportion of the content width (1999 units
    across), and the content rectangle keeps its aspect ratio inside the window, so the whole layout is a
    function of the window size and two switches: the effects panel shown, and a sample loaded. */
struct EditorLayout
{
    /** Width of the design, in units. */
    static constexpr double DESIGN_WIDTH = 1999.0;
    /** Height the effects panel takes, in units. */
    static constexpr double FX_PANEL_HEIGHT = 384.0;

    /** The part of a window of this size that holds the instrument: at most twice as wide as it is high, at
        least 0.8 times, both counting the height the effects panel takes (shown or not, so that showing it
        never squeezes the rest). The bands outside are drawn in the inverse colour. */
    static juce::Rectangle<int> contentBounds(int windowWidth, int windowHeight, bool showFx);

    /** The whole layout of a window of this size. */
    static EditorLayout compute(int windowWidth, int windowHeight, bool showFx, bool sampleLoaded);

    /** k units in pixels, rounded (halves away from zero). */
    int R(double k) const;
    /** k units in pixels, unrounded. */
    float u(double k) const { return (float)(k * unit); }

    juce::Rectangle<int> content;
    double unit = 0.0; // pixels per unit

    // Over the whole content.
    juce::Rectangle<int> prompt, inputDeviceSelector;

    // Header, left to right.
    juce::Rectangle<int> header;
    juce::Rectangle<int> tuningLabel, attackLabel, releaseLabel, playbackLabel, loopLabel, masterLabel;
    juce::Rectangle<int> semitoneRotary, centRotary, detectLabel,
        detectButton; // the waveform pair shares these
    juce::Rectangle<int> attackRotary, attackCurveRotary, releaseRotary, releaseCurveRotary;
    juce::Rectangle<int> lofiButton, playbackModeButton, speedRotary;
    juce::Rectangle<int> loopStartButton, loopButton, loopEndButton;
    juce::Rectangle<int> monoButton, gainSlider;

    // Footer.
    juce::Rectangle<int> footer;
    juce::Rectangle<int> helpLabel, logoButton, helpButton, darkModeButton, preFxButton, showFxButton;

    // Body: the effects panel, the navigator and the waveform editor with what floats over it.
    juce::Rectangle<int> fxChain;   // empty while the panel is hidden
    juce::Rectangle<int> navigator; // the band it takes, or would take with a sample
    bool navigatorPlaced = false;   // whether the band is taken from the waveform editor
    juce::Rectangle<int> sampleEditor;
    juce::Rectangle<int> fileSelector, linkSampleButton, waveformModeLabel;
    juce::Rectangle<int> playButton, recordButton, deviceSettingsButton;
    juce::Rectangle<int> fitButton, pinButton;

    // Font heights.
    float sectionFontHeight = 0.0f, detectFontHeight = 0.0f, statusFontHeight = 0.0f, helpFontHeight = 0.0f,
          waveformModeFontHeight = 0.0f;
};
