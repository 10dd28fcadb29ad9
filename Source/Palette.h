#pragma once

#include <juce_graphics/juce_graphics.h>

/** The nine colours every piece of the user interface draws with. */
struct Colors
{
    juce::Colour background;      // main content; the backdrop behind controls
    juce::Colour panel;           // raised surfaces: header, footer, section panels, window
    juce::Colour foreground;      // text, outlines, icons, rotary track, waveform, curves
    juce::Colour accent;          // value accent: rotary arc, slider thumb, gain level, ticks, record
    juce::Colour loopAccent;      // loop toggles and bound markers while looping
    juce::Colour secondaryAccent; // popup menus, rotary pointer, selection, separators, shadows
    juce::Colour foregroundMuted; // toggle plates, navigator waveform, highlighted popup row, resizer
    juce::Colour inverse;         // opposite the foreground: outside the content, icons on plates
    juce::Colour veil;            // translucent veil behind modal content

    bool operator==(const Colors&) const = default;
};

/** The light palette. */
inline const Colors defaultTheme{
    juce::Colour(0xFFFDF6C3), juce::Colour(0xFFEAFFF7), juce::Colour(0xFF171614),
    juce::Colour(0xFFFF595E), juce::Colour(0xFFFFDA22), juce::Colour(0xFF6E7894),
    juce::Colour(0xFF403D37), juce::Colour(0xFFFFFFFF), juce::Colour(0xFF171614).withAlpha(0.3f)};

/** The dark palette (its muted foreground is the foreground itself). */
inline const Colors darkTheme{
    juce::Colour(0xFF282625), juce::Colour(0xFF1D1C1A), juce::Colour(0xFFE8DCCB),
    juce::Colour(0xFFB65050), juce::Colour(0xFFB89C2F), juce::Colour(0xFF596B9C),
    juce::Colour(0xFFE8DCCB), juce::Colour(0xFF171614), juce::Colour(0xFF171614).withAlpha(0.5f)};

/** Holds the palette in force; the editor is the one implementer, components find it among their parents. */
class ThemeProvider
{
public:
    virtual ~ThemeProvider() = default;
    virtual Colors getTheme() const = 0;
    virtual void setTheme(Colors newTheme) = 0;
};
