#pragma once

#include "Sampler/CustomSamplerVoice.h"

/** What the views draw of a playing voice: where it reads the sample and how loud its envelope is. */
struct Playhead
{
    long double position = 0;
    float envelopeGain = 0.0f;
};

/** Calls visit(playhead) for each voice of the pool that plays (has a sound and has not stopped), in pool
    order. Runs on the message thread while the audio thread renders the voices. */
template <typename Visit>
void forEachPlayhead(const juce::OwnedArray<CustomSamplerVoice>& voices, Visit&& visit)
{
    for (const auto* voice : voices)
        if (const auto view = voice->getView(); view.playing)
            visit(Playhead{view.position, view.envelopeGain});
}
