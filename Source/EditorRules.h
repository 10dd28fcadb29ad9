#pragma once

#include <juce_core/juce_core.h>

/** What the editor's enablement rules look at, read afresh on every tick. */
struct EditorConditions
{
    bool loaded = false;          // the processor holds a sample
    bool loading = false;         // a load is running
    bool recordRequested = false; // a recording is asked for (or running)
    bool selecting = false;       // the waveform editor waits for a region to analyse
    bool recordingMode = false;   // the views show a recording
    bool fileDragActive = false;  // a loadable file hovers over the window
    double sampleRate = 0.0;      // of the loaded sample
    int sampleStart = 0, sampleEnd = 0;

    bool busy() const { return recordRequested || selecting; }
    /** The bounds would repeat more than 20 times a second: they play as a single-cycle waveform. */
    bool boundsAreWaveform() const;
    /** Waveform mode: short bounds while nothing else claims the waveform editor. */
    bool waveform() const { return boundsAreWaveform() && !busy(); }
};

/** The four groups of controls whose enablement follows the conditions. */
struct ControlGroups
{
    bool needsSample = false;       // disabled without a sample
    bool notInWaveformMode = false; // disabled without a sample or in waveform mode
    bool notWhileLoading = false;   // disabled while a load runs
    bool idleOnly = false;          // disabled while busy
};

/** Whether a control of these groups may be used now. */
bool isControlEnabled(const ControlGroups& groups, const EditorConditions& conditions);

/** The status text over the waveform editor, or an empty text when none applies. */
juce::String statusText(const EditorConditions& conditions);
/** Whether the status label shows. */
bool statusVisible(const EditorConditions& conditions);

/** Turns wheel navigation into one undo point for the host: `tick` answers true a third of a second (20 ticks
    at 60 Hz) after the last wheel move that changed the view, once per gesture. A zoom or pan held at a
    sample edge moves only one end of the view and counts too; a move made while a mouse button is down (a
    drag is its own gesture) does not. */
struct WheelUndoDebounce
{
    static constexpr int DELAY = 20;

    /** A wheel event reached the window. */
    void wheelMoved() { moved = true; }
    /** One timer tick with the view as it is now; true when the undo point is due. */
    bool tick(int viewStart, int viewEnd, bool mouseButtonDown);

    int countdown = 0; // ticks to the undo point; negative while idle
    bool moved = false;
    int lastViewStart = 0, lastViewEnd = 0;
};
