// JUCE's X11 layer (the display, its atoms and the Xlib calls it loaded) is declared with Xlib's own headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "WindowManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
// A window manager owns the screen's window-manager selection (WM_Sn), or names its check window on the root
// window (_NET_SUPPORTING_WM_CHECK). Neither question can raise an X error: the atoms are only looked up,
// never made, and the check window itself is not read (it may be gone with the manager that made it).
bool windowManagerRuns()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr || windowSystem->getAtoms().protocols == None)
        return false;

    auto* x = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock xLock;
    const auto screen = x->xDefaultScreen(display);
    const auto selection = x->xInternAtom(display, ("WM_S" + juce::String(screen)).toRawUTF8(), True);
    if (selection != None && x->xGetSelectionOwner(display, selection) != None)
        return true;

    const auto check = x->xInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None)
        return false;
    const juce::XWindowSystemUtilities::GetXProperty property(display, x->xRootWindow(display, screen), check,
                                                              0, 1, false, XA_WINDOW);
    return property.success && property.numItems > 0 && property.actualType == XA_WINDOW;
}
#else
bool windowManagerRuns()
{
    return true;
}
#endif
