/*
 * Builds the overlay's panel shapes from its current size and paints each over its own drop
 * shadow, in the theme's colours. Every length scales with the width through Bar, so the shapes
 * keep their proportions as the window resizes. resized scales the shadow offsets the same way,
 * and lookAndFeelChanged recolours the shadows from the theme.
 */
#include "EditorOverlay.h"

namespace
{
constexpr double designWidth = 1999.0;

juce::Colour shadowColour(const Colors& theme)
{
    return theme.secondaryAccent.withAlpha(0.125f);
}

/** The geometry of the bar, in the overlay's own units (its width / 1999). */
struct Bar
{
    // Example: 1999 by 100 pixels gives unit 1, top 25, height 45, x0 46, avail 1907, a left panel
    // 1179 wide and a right one 137 wide. On small overlays each length is clamped to what
    // remains, so none goes negative.
    explicit Bar(juce::Rectangle<int> bounds)
    {
        const float w = (float)bounds.getWidth(), h = (float)bounds.getHeight();
        unit = w / (float)designWidth;
        top = juce::jmin(h, 25 * unit);
        height = juce::jmax(0.0f, juce::jmin(h - 25 * unit, 45 * unit));
        x0 = 46 * unit;
        avail = juce::jmax(0.0f, w - 92 * unit);
        lw = juce::jmin(avail, 1179 * unit);
        rw = juce::jmin(avail - lw, 137 * unit);
    }
    float unit, top, height, x0, avail, lw, rw;
};
} // namespace

EditorOverlay::EditorOverlay()
    : panelShadow(shadowColour(defaultTheme), 3, {2, 2}),
      cornerShadow(shadowColour(defaultTheme), 3, {-2, -2}), pillShadow(shadowColour(defaultTheme), 3, {2, 2})
{
    setInterceptsMouseClicks(false, false);
}

juce::Path EditorOverlay::barPanels() const
{
    const Bar b(getLocalBounds());
    juce::Path path;
    path.addRoundedRectangle(b.x0, b.top, b.lw, b.height, 11 * b.unit);
    // The right panel ends where avail ends, 46 units from the right edge; at width 1999 it starts
    // at x 1816.
    path.addRoundedRectangle(b.x0 + b.avail - b.rw, b.top, b.rw, b.height, 11 * b.unit);
    return path;
}

juce::Path EditorOverlay::waveformModePill() const
{
    const Bar b(getLocalBounds());
    // The space between the two panels: 591 at width 1999, which gives a 46 gap and a pill 238
    // wide at x 1271.
    const float middle = b.avail - b.lw - b.rw;
    const float gap = juce::jmin(middle, 46 * b.unit);
    juce::Path path;
    path.addRoundedRectangle(b.x0 + b.lw + gap, b.top, juce::jmin(middle - gap, 238 * b.unit), b.height,
                             11 * b.unit);
    return path;
}

juce::Path EditorOverlay::cornerBox() const
{
    const Bar b(getLocalBounds());
    const float w = (float)getWidth(), h = (float)getHeight();
    const float boxH = juce::jmax(0.0f, juce::jmin(h - 70 * b.unit, 52 * b.unit));
    const float boxW = juce::jmin(w, 124 * b.unit);
    const float left = std::floor(w - boxW), top = std::floor(h - boxH);
    const float right = std::ceil(w), bottom = std::ceil(h);
    juce::Path path;
    // Only the top-left corner is rounded; the other corners lie on the overlay's edges.
    path.addRoundedRectangle(left, top, right - left, bottom - top, 20 * b.unit, 20 * b.unit, true, false,
                             false, false);
    return path;
}

void EditorOverlay::paint(juce::Graphics& g)
{
    const auto theme = getTheme();

    const auto bar = barPanels();
    panelShadow.render(g, bar);
    g.setColour(theme.panel);
    g.fillPath(bar);

    if (showWaveformMode)
    {
        const auto pill = waveformModePill();
        pillShadow.render(g, pill);
        g.setColour(theme.accent);
        g.fillPath(pill);
    }

    const auto corner = cornerBox();
    cornerShadow.render(g, corner);
    g.setColour(theme.panel);
    g.fillPath(corner);
}

void EditorOverlay::resized()
{
    // Truncated: width 1999 gives 2 pixels, any width under 1000 gives 0. The corner shadow falls
    // up and left.
    const int k = (int)(2.0 * getWidth() / designWidth);
    panelShadow.setOffset(0, {k, k});
    pillShadow.setOffset(0, {k, k});
    cornerShadow.setOffset(0, {-k, -k});
}

void EditorOverlay::lookAndFeelChanged()
{
    const auto colour = shadowColour(getTheme());
    panelShadow.setColour(0, colour);
    pillShadow.setColour(0, colour);
    cornerShadow.setColour(0, colour);
    repaint();
}
