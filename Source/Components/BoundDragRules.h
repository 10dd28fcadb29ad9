#pragma once

#include "SampleBounds.h"

/** The draggable bars of the waveform editor. */
enum EditorPart
{
    NONE = 0,
    SAMPLE_START_BAR = 1,
    SAMPLE_END_BAR = 2,
    LOOP_START_BAR = 3,
    LOOP_END_BAR = 4
};

/** What one drag step of a bar depends on besides the bounds themselves. */
struct DragContext
{
    int numSamples = 0;        // samples per channel of the shown sample
    bool startPortion = false; // looping with the portion before "Sample Start" (and not in waveform mode)
    bool endPortion = false;   // looping with the portion after "Sample End" (and not in waveform mode)
    bool pinView = false;      // "Pin View"
};

/** Smallest distance between neighbouring bounds that are in use. */
inline constexpr int BOUND_SPACING = 10;

/** One step of dragging `part` to the sample `target` (not clamped: the pointer may be outside the view).

    The dragged bound follows the pointer and pushes the neighbours it runs into, so that the bounds stay in
    playing order (loop start, sample start, sample end, loop end) at least BOUND_SPACING apart where a
    portion is in use; a loop bound not in use is pushed along so that it never lies inside the played
    region. The view widens first so that the dragged bound and the bounds it pushes stay visible. With
    "Pin View" a loop bound inside the view is not pushed out of it, and pushed sample bounds stop at the
    view's edges.

    Every value returned lies within 0 .. numSamples - 1. A step changes nothing when the sample is too
    short for the spacing of the portions in use, or when the dragged loop bar's portion is not in use
    (it was switched off during the drag). */
SampleBounds dragStep(const SampleBounds& before, EditorPart part, int target, const DragContext& context);
