/*
 * Decides from one snapshot of the editor's state which controls are enabled, which status shows,
 * and when wheel navigation becomes an undo point.
 */
#include "EditorRules.h"

bool EditorConditions::boundsAreWaveform() const
{
    // Both ends are included. At 44100 Hz, 0 to 999 gives 44.1 and counts as a waveform; 0 to 2204
    // gives exactly 20 and does not.
    const double length = (double)sampleEnd - (double)sampleStart + 1.0;
    return length > 0.0 && sampleRate / length > 20.0;
}

bool isControlEnabled(const ControlGroups& groups, const EditorConditions& c)
{
    if (groups.needsSample && !c.loaded)
        return false;
    if (groups.idleOnly && c.busy())
        return false;
    if (groups.notInWaveformMode && (!c.loaded || c.waveform()))
        return false;
    if (groups.notWhileLoading && c.loading)
        return false;
    return true;
}

juce::String statusText(const EditorConditions& c)
{
    if (c.loading)
        return "Loading...";
    if (c.selecting)
        return "Select a region to analyze";
    if (c.recordingMode)
        return "Recording...";
    if (!c.loaded)
        return "Drop a sample!";
    if (c.fileDragActive)
        return "Replace sample";
    return {};
}

bool statusVisible(const EditorConditions& c)
{
    return !c.loaded || c.loading || c.selecting || c.recordingMode || c.fileDragActive;
}

bool WheelUndoDebounce::tick(int viewStart, int viewEnd, bool mouseButtonDown)
{
    if (countdown >= 0)
        --countdown;
    const bool viewChanged = viewStart != lastViewStart || viewEnd != lastViewEnd;
    // Set after the decrement, so 20 reaches 0 on the twentieth later tick; past 0 the count idles
    // at -1 until the next move.
    if (moved && viewChanged && !mouseButtonDown)
        countdown = DELAY;
    const bool due = countdown == 0;

    moved = false;
    lastViewStart = viewStart;
    lastViewEnd = viewEnd;
    return due;
}
