#pragma once

#include <juce_core/juce_core.h>

/** What the window command opens and where it writes its pictures. */
struct WindowCommandOptions
{
    juce::File module;
    juce::File sample;     // loaded by reference, as a project that links its sample; none: a tone is made
    juce::File out;        // the picture of the instrument playing
    juce::File shotFolder; // every step's picture, when set
    double rate = 48000.0;
    int block = 512;
    int restores = 0; // states restored from a host thread of its own while the window is open
};

/** Loads the module, opens its editor in a real window on the X display, resizes it, loads a sample, plays
    a phrase, restores states from a thread of its own when asked to, switches to the dark palette, writes
   screenshots of the window and closes it. Returns 0 when every step worked and every picture shows what it
   should. */
int runWindowCommand(const WindowCommandOptions& options);
