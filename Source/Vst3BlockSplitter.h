#pragma once

#include <juce_core/juce_core.h>

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

/** Wraps the plug-in's component (JUCE's) so that its audio processing never gets a block longer than the
   host prepared it for. JUCE's wrapper renders into buffers of the prepared length; a host that sends a
   longer block (VST3 forbids it, some hosts still do) would have it write and read past their end. The
   wrapper processes such a block as consecutive pieces of the prepared length instead, each with its own
   events, without allocating. Takes over the caller's reference to `component`; returns the wrapper with one
    reference. */
Steinberg::Vst::IComponent* splitOversizedBlocks(Steinberg::Vst::IComponent* component);
