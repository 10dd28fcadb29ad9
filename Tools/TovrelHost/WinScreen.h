#pragma once

#include <juce_graphics/juce_graphics.h>

// The Windows desktop as the window command sees it, through the Windows API (GDI).
namespace winscreen
{
/** What the screen shows inside the client area of the window with this native handle (a JUCE peer's
    HWND), child windows and all, once the window and its children have been redrawn; an invalid image when
    the handle is not a visible window or the screen cannot be read. */
juce::Image capture(void* nativeWindowHandle);
} // namespace winscreen
