#pragma once

#include <juce_graphics/juce_graphics.h>

// The X display as a host without a JUCE application sees it, reached through libX11 at run time (so that
// the host needs no X library to link, and runs without one where it opens no window).
namespace xscreen
{
/** Installs an X error handler that ignores every error. Xlib's own handler ends the process on any error,
    and nothing installs another in a program that is not a JUCE application; without a window manager a
    plug-in's window can provoke harmless errors (an atom no one defined). False when libX11 is missing. */
bool ignoreXErrors();

/** What the screen shows inside the window with this native handle (a JUCE peer's), child windows and all;
    an invalid image when there is no X display or the window is not on it. */
juce::Image capture(void* nativeWindowHandle);
} // namespace xscreen
