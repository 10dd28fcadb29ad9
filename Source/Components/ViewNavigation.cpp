/*
 * Pure arithmetic on copies of SampleBounds. The rate functions turn pixel or wheel deltas into
 * sample counts. The move functions shift the view edges, clamped to 0..N-1 and to the minimum
 * span. fit sets the view from the played region. recordPinned, applyPinned and pinToView convert
 * bounds into view fractions and back, with keepInOrder restoring playing order and spacing.
 */
#include "ViewNavigation.h"

#include "BoundDragRules.h"

#include <cmath>

namespace ViewNavigation
{
namespace
{
/** The nearest integer, halves away from zero, kept well inside the int range. */
int nearest(double x) noexcept
{
    // Clamping before the int cast keeps huge products of delta and rate from overflowing.
    return (int)std::round(std::clamp(x, -1.0e9, 1.0e9));
}

long double fractionOf(int bound, const SampleBounds& b) noexcept
{
    // A bound outside the view clamps to the nearest edge. For example, view 100..300 and bound
    // 150 give 0.25. Callers ensure viewEnd > viewStart.
    const float f = (float)(bound - b.viewStart) / (float)(b.viewEnd - b.viewStart);
    return (long double)std::clamp(f, 0.0f, 1.0f);
}

int placeAt(long double fraction, const SampleBounds& b) noexcept
{
    // Inverse of fractionOf: 0.25 of view 100..300 gives 150.
    return b.viewStart + (int)std::round(fraction * (long double)(b.viewEnd - b.viewStart));
}
} // namespace

double linearRate(int numSamples, double width) noexcept
{
    // For example, 48000 samples across 480 pixels give 100 samples per pixel.
    return width > 0 ? numSamples / width : 0.0;
}

double scaledRate(const SampleBounds& b, int numSamples, double width) noexcept
{
    const double len = b.viewEnd - b.viewStart + 1;
    if (width <= 0 || numSamples <= 0 || len <= 0)
        return 0.0;
    // The constant is e, so -ln(len / N / e) = 1 - ln(len / N). For N = 48000 and width 480, len
    // 24000 gives 24000 * 1.693 / 480 ≈ 84.7.
    return -std::log(len / numSamples / 2.71828175) * len / width;
}

SampleBounds moveStart(SampleBounds b, double delta, double rate) noexcept
{
    // The start stays at least MIN_VIEW_SPAN before the end; the outer max applies last, so 0 wins
    // if the end is below the span.
    b.viewStart = std::max(0, std::min(nearest(delta * rate + b.viewStart), b.viewEnd - MIN_VIEW_SPAN));
    return b;
}

SampleBounds moveEnd(SampleBounds b, double delta, double rate, int numSamples) noexcept
{
    // The end stays at least MIN_VIEW_SPAN after the start and never passes N - 1.
    b.viewEnd =
        std::min(numSamples - 1, std::max(b.viewStart + MIN_VIEW_SPAN, nearest(delta * rate + b.viewEnd)));
    return b;
}

SampleBounds moveBoth(SampleBounds b, double delta, double rate, int numSamples) noexcept
{
    // The shift truncates toward zero and is then clamped so the view keeps its width. For
    // example, view 10..110 with -50 gives a shift of -10.
    int shift = (int)std::clamp(delta * rate, -1.0e9, 1.0e9);
    if (shift < -b.viewStart)
        shift = -b.viewStart;
    else
        shift = std::min(shift, numSamples - 1 - b.viewEnd);
    b.viewStart += shift;
    b.viewEnd += shift;
    return b;
}

SampleBounds fit(SampleBounds b, Portions portions, int numSamples) noexcept
{
    int first = portions.start ? b.loopStart : b.sampleStart;
    int last = portions.end ? b.loopEnd : b.sampleEnd;
    // For example, a region 1000..1020 with N = 1030 gives last = min(1059, 1029) = 1029 and first
    // = 970.
    if (last - first < MIN_FIT_SPAN)
    {
        last = std::min(first + MIN_FIT_SPAN, numSamples - 1);
        first = std::max(last - MIN_FIT_SPAN, 0);
    }
    b.viewStart = first;
    b.viewEnd = last;
    return b;
}

PinnedPositions recordPinned(const SampleBounds& b) noexcept
{
    // A view without width yields invalid fractions, so applyPinned leaves the bounds alone.
    if (b.viewEnd <= b.viewStart)
        return {};
    return {true, fractionOf(b.sampleStart, b), fractionOf(b.sampleEnd, b), fractionOf(b.loopStart, b),
            fractionOf(b.loopEnd, b)};
}

SampleBounds applyPinned(SampleBounds b, const PinnedPositions& pinned, Portions portions,
                         int numSamples) noexcept
{
    if (!pinned.valid || b.viewEnd <= b.viewStart)
        return b;
    const int last = numSamples - 1;
    // Only the loop bounds are clamped into the sample here; keepInOrder handles the sample
    // bounds.
    b.loopStart = std::max(0, placeAt(pinned.loopStart, b));
    b.sampleStart = placeAt(pinned.sampleStart, b);
    b.sampleEnd = placeAt(pinned.sampleEnd, b);
    b.loopEnd = std::min(last, placeAt(pinned.loopEnd, b));

    // Zooming in brings the bounds closer together: keep them the spacing apart, the sample region widening
    // about its middle, inside the view when it has room.
    const std::array<int, 3> gaps{portions.start ? BOUND_SPACING : 0, BOUND_SPACING,
                                  portions.end ? BOUND_SPACING : 0};
    const int needed = gaps[0] + gaps[1] + gaps[2];
    // A sample too short for the gaps keeps the raw placed positions.
    if (last < needed)
        return b;
    if (b.sampleEnd - b.sampleStart < BOUND_SPACING)
    {
        // The 64-bit sum avoids int overflow for large positions.
        const int middle = (int)(((juce::int64)b.sampleStart + b.sampleEnd) / 2);
        b.sampleStart = middle - BOUND_SPACING / 2;
        b.sampleEnd = b.sampleStart + BOUND_SPACING;
    }
    const bool viewHasRoom = b.viewEnd - b.viewStart >= needed;
    keepInOrder(b, 1, gaps, viewHasRoom ? b.viewStart : 0, viewHasRoom ? b.viewEnd : last);
    return b;
}

std::pair<SampleBounds, PinnedPositions> pinToView(const SampleBounds& b, Portions portions,
                                                   int numSamples) noexcept
{
    const int first = portions.start ? b.loopStart : b.sampleStart;
    const int last = portions.end ? b.loopEnd : b.sampleEnd;
    const bool outside = (portions.start && b.loopStart < b.viewStart) ||
                         (portions.end && b.loopEnd > b.viewEnd) || b.sampleStart < b.viewStart ||
                         b.sampleEnd > b.viewEnd;
    // When every active bound is already in view, nothing moves and the current fractions are
    // kept.
    if (!outside)
        return {b, recordPinned(b)};

    // Fractions are taken relative to the active region. For example, region 0..1000 with the
    // sample start at 500 gives 0.5, which lands at 2500 in view 2000..3000.
    auto region = b;
    region.viewStart = first;
    region.viewEnd = last;
    const auto pinned = recordPinned(region);
    return {applyPinned(b, pinned, portions, numSamples), pinned};
}

SampleBounds startPortionSwitchedOn(SampleBounds b, bool pinView) noexcept
{
    // The loop start only ever moves rightwards, up to the view's left edge, and stops the spacing
    // short of the sample start.
    if (b.loopStart < b.viewStart && (b.loopStart == 0 || pinView))
        b.loopStart = std::max(b.loopStart, std::min(b.viewStart, b.sampleStart - BOUND_SPACING));
    return b;
}

SampleBounds endPortionSwitchedOn(SampleBounds b, bool pinView, int numSamples) noexcept
{
    if (b.loopEnd > b.viewEnd && (b.loopEnd == numSamples - 1 || pinView))
        b.loopEnd = std::min(b.loopEnd, std::max(b.viewEnd, b.sampleEnd + BOUND_SPACING));
    return b;
}
} // namespace ViewNavigation
