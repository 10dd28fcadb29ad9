#pragma once

#include "SampleBounds.h"

/** Where the four bounds sit in the view, as fractions 0..1 of its width, for "Pin View". Not valid for a
    view without width (a one-sample sample): then the bounds stay where they are. */
struct PinnedPositions
{
    bool valid = false;
    long double sampleStart = 0, sampleEnd = 0, loopStart = 0, loopEnd = 0;
};

/** The navigator's view arithmetic: how drags, the wheel, fitting and "Pin View" move the view and the
    bounds. Each function takes the bounds as they are and returns them as they become; the caller stores
    the difference. N is the number of samples per channel, never below 1. */
namespace ViewNavigation
{
/** The narrowest view the navigator's own moves leave: start and end this far apart. */
inline constexpr int MIN_VIEW_SPAN = 60;
/** The narrowest view a fit leaves. */
inline constexpr int MIN_FIT_SPAN = 59;

/** Which loop portions are in use: "Loop" and the portion's switch on, and not in waveform mode. */
struct Portions
{
    bool start = false;
    bool end = false;
};

/** Samples per pixel of a navigator `width` pixels wide: the whole sample across it. */
double linearRate(int numSamples, double width) noexcept;
/** Samples per pixel that shrink as the view narrows: len * (1 - ln(len / N)) / width. Equals the linear rate
    while the whole sample is in view. */
double scaledRate(const SampleBounds& b, int numSamples, double width) noexcept;

SampleBounds moveStart(SampleBounds b, double delta, double rate) noexcept;
SampleBounds moveEnd(SampleBounds b, double delta, double rate, int numSamples) noexcept;
SampleBounds moveBoth(SampleBounds b, double delta, double rate, int numSamples) noexcept;

/** A wheel gesture: `deltaX`, `deltaY` as the wheel reports them, `smoothScale` 0.75 for a smooth wheel
    outside macOS (else 1), `fine` while shift, ctrl or alt is held. Pans, or zooms about `sampleUnderMouse`
    (which keeps its place in the view) when zooming in, or zooming out over the editor while the view touches
    neither end of the sample; otherwise zooms symmetrically. Each move is followed by `afterMove`. */
template <typename AfterMove>
SampleBounds scroll(SampleBounds b, float deltaX, float deltaY, float smoothScale, bool fine,
                    int sampleUnderMouse, bool fromEditor, int numSamples, double width,
                    AfterMove&& afterMove);

/** The played region (with the portions in use), widened to at least 60 samples. */
SampleBounds fit(SampleBounds b, Portions portions, int numSamples) noexcept;

/** The fractions of the bounds in the current view. */
PinnedPositions recordPinned(const SampleBounds& b) noexcept;

/** The bounds moved to their fractions of the current view, in playing order with the spacing of the
    portions in use (inside the view when it has room for it). Nothing moves without valid fractions. */
SampleBounds applyPinned(SampleBounds b, const PinnedPositions& pinned, Portions portions,
                         int numSamples) noexcept;

/** "Pin View" turned on: when an active bound lies outside the view, the active region (from the loop start
    of a start portion in use, else the sample start, to the loop end of a release portion in use, else the
    sample end) is mapped linearly onto the unchanged view. Returns the bounds and the fractions to keep. */
std::pair<SampleBounds, PinnedPositions> pinToView(const SampleBounds& b, Portions portions,
                                                   int numSamples) noexcept;

/** "Loop With Start" switched on: a loop start left of the view that is still at 0, or any with "Pin View",
    comes to the view's left edge (never closer than the spacing to the sample start, never leftwards). */
SampleBounds startPortionSwitchedOn(SampleBounds b, bool pinView) noexcept;
/** "Loop With End" switched on: the same at the view's right edge for the loop end (still at N - 1). */
SampleBounds endPortionSwitchedOn(SampleBounds b, bool pinView, int numSamples) noexcept;

// ---------------------------------------------------------------------------------------------------------

template <typename AfterMove>
SampleBounds scroll(SampleBounds b, float deltaX, float deltaY, float smoothScale, bool fine,
                    int sampleUnderMouse, bool fromEditor, int numSamples, double width,
                    AfterMove&& afterMove)
{
    const double d = 60.0 * deltaY * smoothScale;
    const double rate = scaledRate(b, numSamples, width);
    const bool sideways = std::abs(deltaX) > std::abs(deltaY);

    if (fine || sideways)
        return afterMove(moveBoth(b, sideways ? 60.0 * deltaX : d, rate, numSamples));

    const int s = sampleUnderMouse;
    const bool anchored = b.viewStart <= s && s <= b.viewEnd && b.viewStart < b.viewEnd &&
                          (d > 0 || (fromEditor && b.viewStart > 0 && b.viewEnd < numSamples - 1));
    const double o = anchored ? (double)(b.viewEnd - s) / (double)(b.viewEnd - b.viewStart) : 1.0;
    const double r = anchored ? 1.0 - o : 1.0;

    if (d > 0)
    {
        b = afterMove(moveEnd(b, -d * o, rate, numSamples));
        return afterMove(moveStart(b, d * r, rate));
    }
    b = afterMove(moveStart(b, d * r, rate));
    return afterMove(moveEnd(b, -d * o, rate, numSamples));
}
} // namespace ViewNavigation
