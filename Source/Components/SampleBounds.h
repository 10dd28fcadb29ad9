#pragma once

#include "PluginParameters.h"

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
