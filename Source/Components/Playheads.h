#pragma once

#include "Sampler/CustomSamplerVoice.h"

/** Calls visit(playhead) for each voice of the pool that plays (has a sound and has not stopped), in pool
    order, with what the voice last published: the views read it on the message thread while the audio
    thread renders. */
template <typename Visit>
void forEachPlayhead(const juce::OwnedArray<CustomSamplerVoice>& voices, Visit&& visit)
{
    for (const auto* voice : voices)
        if (const auto playhead = voice->getPlayhead(); playhead.playing)
            visit(playhead);
}
