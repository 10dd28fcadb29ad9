#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Restores `count` states, each with its own view, bounds and switches, from a thread of its own while the
    window is open, as a host does when it loads a project or replays an undo step. JUCE's hosting takes the
    message-manager lock for each restore, so the message thread keeps dispatching meanwhile. The last state
    turns on "Pin View" and both loop portions with the loop bounds at the ends of the sample, outside its
    view. Then restores the state it started from. Returns what went wrong: empty when the state saved after
    the last restore is the one restored. */
juce::StringArray restoreFromAHostThread(juce::AudioPluginInstance& plugin, int count);
