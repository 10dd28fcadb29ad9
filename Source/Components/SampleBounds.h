#pragma once

#include "PluginParameters.h"

#include <array>

/** The waveform view and the four playback bounds, as sample indices. */
struct SampleBounds
{
    int viewStart = 0, viewEnd = 0;
    int sampleStart = 0, sampleEnd = 0;
    int loopStart = 0, loopEnd = 0;

    bool operator==(const SampleBounds&) const = default;

    static SampleBounds load(const PluginParameters::State& state) noexcept
    {
        return {state.viewStart.load(), state.viewEnd.load(),   state.sampleStart.load(),
                state.sampleEnd.load(), state.loopStart.load(), state.loopEnd.load()};
    }
};

/** Stores the fields of `to` that differ from `from`, one store each: the view first, then the bounds.
    Within each group, fields that move left are stored from left to right and then fields that move right
    from right to left, so that every store keeps the group in the order it has in both `from` and `to`. */
void storeChanges(PluginParameters::State& state, const SampleBounds& from, const SampleBounds& to);

/** Brings the bounds into playing order within lo .. hi with at least the given gaps between neighbours
    (loop start to sample start, sample start to sample end, sample end to loop end), moving as little as it
    can: the bound at `pivot` (0 loop start, 1 sample start, 2 sample end, 3 loop end) stays where it is
   unless the range's edge leaves no room, the others make way for it. Bounds already in order are left alone.
    The gaps must fit into the range. */
void keepInOrder(SampleBounds& b, int pivot, std::array<int, 3> gaps, int lo, int hi);
