#pragma once

#include "CustomHelpText.h"
#include "CustomLookAndFeel.h"
#include "Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <optional>

/** Base of the plug-in's composite components: bound to the shared look-and-feel, finds the palette in
    force among its parents, repaints safely from any thread and dims colours while disabled. */
class CustomComponent : public virtual juce::Component, public CustomHelpTextProvider
{
public:
    explicit CustomComponent(CustomHelpTextDisplay* display = nullptr);

    /** The palette of the nearest ThemeProvider among this component and its parents (kept once found);
        the light palette while there is none. */
    Colors getTheme() const;

    /** Asks for a repaint from any thread: the repaint runs on the message thread, and not at all when the
        component has gone by then. Requests that arrive while one is pending are merged into it. */
    void safeRepaint();

    /** The colour as it is while enabled, at half its alpha while disabled. */
    juce::Colour disabled(juce::Colour colour) const;

private:
    // Used only when the look-and-feel in force is not one of ours (declared first: `lnf` may refer to it).
    std::optional<juce::SharedResourcePointer<CustomLookAndFeel>> fallbackLookAndFeel;

protected:
    /** The look-and-feel in force when the component was built: the editor's, or a private one with the
        light palette when none of ours was installed. */
    CustomLookAndFeel& lnf;
    mutable ThemeProvider* themeProvider = nullptr;

private:
    CustomLookAndFeel& bindLookAndFeel();

    // Made here, on the message thread, so that other threads only ever copy it.
    const juce::Component::SafePointer<juce::Component> self{this};
    std::atomic<bool> repaintPending{false};
};
