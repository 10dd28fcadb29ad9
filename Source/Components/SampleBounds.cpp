/*
 * Writes changed bounds to the plugin state one field at a time, and pushes a set of playback
 * bounds back into order with gaps between them.
 */
#include "SampleBounds.h"

#include <algorithm>

namespace
{
template <size_t N>
void storeInOrder(const std::array<ListenableAtomic<int>*, N>& fields, const std::array<int, N>& from,
                  const std::array<int, N>& to)
{
    // Fields moving left are stored left to right, the rest right to left, and unchanged ones not
    // at all: {10, 20} to {30, 40} stores 40 then 30, so no store passes a neighbour.
    for (size_t i = 0; i < N; ++i)
        if (to[i] < from[i])
            fields[i]->store(to[i]);
    for (size_t i = N; i-- > 0;)
        if (to[i] > from[i])
            fields[i]->store(to[i]);
}
} // namespace

void storeChanges(PluginParameters::State& state, const SampleBounds& from, const SampleBounds& to)
{
    storeInOrder<2>({&state.viewStart, &state.viewEnd}, {from.viewStart, from.viewEnd},
                    {to.viewStart, to.viewEnd});
    storeInOrder<4>({&state.loopStart, &state.sampleStart, &state.sampleEnd, &state.loopEnd},
                    {from.loopStart, from.sampleStart, from.sampleEnd, from.loopEnd},
                    {to.loopStart, to.sampleStart, to.sampleEnd, to.loopEnd});
}

void keepInOrder(SampleBounds& b, int pivot, std::array<int, 3> gaps, int lo, int hi)
{
    const std::array<int*, 4> x{&b.loopStart, &b.sampleStart, &b.sampleEnd, &b.loopEnd};
    for (auto* v : x)
        *v = std::clamp(*v, lo, hi);
    const auto pushRight = [&](size_t from)
    {
        for (size_t i = from; i < 3; ++i)
            *x[i + 1] = std::max(*x[i + 1], *x[i] + gaps[i]);
    };
    const auto pushLeft = [&](size_t from)
    {
        for (size_t i = from; i > 0; --i)
            *x[i - 1] = std::min(*x[i - 1], *x[i] - gaps[i - 1]);
    };
    // Outward from the pivot, each neighbour is pushed just far enough to keep its gap.
    pushRight((size_t)pivot);
    pushLeft((size_t)pivot);
    // With gaps of 1 and sample start 100 at hi 100, the ends reach 101 and 102, so loop end is
    // pinned at 100 and the others pushed back to 99, 98 and at most 97.
    if (*x[3] > hi)
    {
        *x[3] = hi;
        pushLeft(3);
    }
    if (*x[0] < lo)
    {
        *x[0] = lo;
        pushRight(0);
    }
}
