#pragma once

// What the control tests share: a look-and-feel installed as the default for a test's lifetime, a parent
// that provides a palette, and a repaint counter.

#include "CustomComponent.h"
#include "CustomLookAndFeel.h"
#include "ViewTestSupport.h"

/** Installs a look-and-feel as the default while it lives, as the processor does before it builds the
    editor. */
template <typename LookAndFeelType = CustomLookAndFeel>
struct ScopedDefaultLookAndFeel
{
    ScopedDefaultLookAndFeel() { juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel); }
    ~ScopedDefaultLookAndFeel() { juce::LookAndFeel::setDefaultLookAndFeel(nullptr); }
    LookAndFeelType lookAndFeel;
};

/** A parent holding the palette in force, as the editor does. */
struct ThemedParent : public juce::Component, public ThemeProvider
{
    explicit ThemedParent(Colors initial = darkTheme) : theme(initial) {}
    Colors getTheme() const override { return theme; }
    void setTheme(Colors newTheme) override { theme = newTheme; }
    Colors theme;
};

/** Counts the repaints a component asks for (it must be visible). */
struct RepaintCounter : public juce::CachedComponentImage
{
    void paint(juce::Graphics&) override {}
    bool invalidateAll() override { return ++count, true; }
    bool invalidate(const juce::Rectangle<int>&) override { return ++count, true; }
    void releaseResources() override {}
    int count = 0;
};

/** The palettes with their names, for tables over both. */
inline const std::array<std::pair<const char*, Colors>, 2> bothPalettes{
    {{"light", defaultTheme}, {"dark", darkTheme}}};
