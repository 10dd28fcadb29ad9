#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The "UI Update" parameter: flipping it inside a gesture makes the host record an undo point for a change
    that is not a parameter change (bounds, view, pinning, theme, a new sample). */
struct UIDummyParam
{
    /** Looks the parameter up in the processor's tree; the host is the one this module runs in. */
    explicit UIDummyParam(juce::AudioProcessorValueTreeState& apvts);
    UIDummyParam(juce::AudioProcessorParameter* param, juce::PluginHostType::HostType hostType);

    /** Flips "UI Update" between 0 and 1 as one gesture; nothing in hosts that treat such flips as edits of
        their own (Logic, GarageBand, MainStage) or when the parameter is missing. Message thread. */
    void sendUIUpdate() const;

    /** Whether `sendUIUpdate` stays silent in this host. */
    static bool isSkippedHost(juce::PluginHostType::HostType hostType);

    juce::AudioProcessorParameter* param;
    juce::PluginHostType::HostType hostType;
};
