#include "BoundDragRules.h"

#include <algorithm>

SampleBounds dragStep(const SampleBounds& before, EditorPart part, int target, const DragContext& context)
{
    const int n = context.numSamples;
    const int hS = context.startPortion ? 1 : 0;
    const int hE = context.endPortion ? 1 : 0;
    const bool pin = context.pinView;
    constexpr int gap = BOUND_SPACING;

    // Spacing the portions in use needs more than the sample holds: N samples fit N - 1 gaps.
    if (n <= gap * (1 + hS + hE))
        return before;
    if ((part == LOOP_START_BAR && hS == 0) || (part == LOOP_END_BAR && hE == 0))
        return before;
    if (part != SAMPLE_START_BAR && part != SAMPLE_END_BAR && part != LOOP_START_BAR && part != LOOP_END_BAR)
        return before;

    // A pointer farther outside the sample changes nothing more; the clamp keeps the sums below in range.
    const int a = std::clamp(target, -n - 4 * gap, 2 * n + 4 * gap);
    const int last = n - 1;
    SampleBounds b = before;

    // Widen the view so that the dragged bound and the bounds it pushes stay visible.
    const auto widen = [&](int left, int right)
    {
        b.viewStart = std::max(0, std::min(b.viewStart, left));
        b.viewEnd = std::min(last, std::max(b.viewEnd, right));
    };
    switch (part)
    {
    case SAMPLE_START_BAR:
        widen(a - gap * hS, a + gap + gap * hE);
        break;
    case SAMPLE_END_BAR:
        widen(a - gap - gap * hS, a + gap * hE);
        break;
    case LOOP_START_BAR:
        widen(a, a + 2 * gap + gap * hE);
        break;
    default:
        widen(a - 2 * gap - gap * hS, a);
        break;
    }

    // The limits read the bounds as the steps before them left them.
    const auto lower = [&] { return pin && hS && b.loopStart >= b.viewStart ? b.viewStart : 0; };
    const auto upper = [&] { return pin && hE && b.loopEnd <= b.viewEnd ? b.viewEnd : last; };
    const auto cap = [&] { return std::min(pin ? b.viewEnd : last, hE ? b.loopEnd - gap : b.loopEnd); };
    const auto floor = [&] { return std::max(hS ? b.loopStart + gap : b.loopStart, pin ? b.viewStart : 0); };

    switch (part)
    {
    case SAMPLE_START_BAR:
        if (a < b.sampleStart)
        {
            b.loopStart = std::max(std::min(b.loopStart, a - gap), lower());
            b.sampleStart = std::max(a, b.loopStart + gap * hS);
        }
        else
        {
            b.loopEnd = std::min(upper(), std::max(b.loopEnd, a + 2 * gap));
            b.sampleEnd = std::min(cap(), std::max(b.sampleEnd, a + gap));
            b.sampleStart = std::min(a, b.sampleEnd - gap);
        }
        break;
    case SAMPLE_END_BAR:
        if (a > b.sampleEnd)
        {
            b.loopEnd = std::min(upper(), std::max(b.loopEnd, a + gap));
            b.sampleEnd = std::min(a, b.loopEnd - gap * hE);
        }
        else
        {
            b.loopStart = std::max(std::min(b.loopStart, a - 2 * gap), lower());
            b.sampleStart = std::max(std::min(b.sampleStart, a - gap), floor());
            b.sampleEnd = std::max(a, b.sampleStart + gap);
        }
        break;
    case LOOP_START_BAR:
        if (a < b.loopStart)
            b.loopStart = std::max(a, 0);
        else
        {
            b.loopEnd = std::min(upper(), std::max(b.loopEnd, a + 3 * gap));
            b.sampleEnd = std::min(cap(), std::max(b.sampleEnd, a + 2 * gap));
            b.sampleStart = std::min(b.sampleEnd - gap, std::max(b.sampleStart, a + gap));
            b.loopStart = std::min(a, b.sampleStart - gap);
        }
        break;
    default:
        if (a > b.loopEnd)
            b.loopEnd = std::min(a, last);
        else
        {
            b.loopStart = std::max(std::min(b.loopStart, a - 3 * gap), lower());
            b.sampleStart = std::max(std::min(b.sampleStart, a - 2 * gap), floor());
            b.sampleEnd = std::max(std::min(b.sampleEnd, a - gap), b.sampleStart + gap);
            b.loopEnd = std::max(a, b.sampleEnd + gap);
        }
        break;
    }

    // The steps above keep the order when they start from bounds that keep it. Bounds that did not (a portion
    // switched on over bounds lying closer than the spacing, a region at the very edge of the sample) are
    // brought into order here, around the dragged bound.
    const int pivot = part == LOOP_START_BAR     ? 0
                      : part == SAMPLE_START_BAR ? 1
                      : part == SAMPLE_END_BAR   ? 2
                                                 : 3;
    keepInOrder(b, pivot, {gap * hS, gap, gap * hE}, 0, last);
    return b;
}
