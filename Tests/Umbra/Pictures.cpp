// Draws the kinds of shadows the editor uses into PNG files under the build folder, to look at.

#include "Canvas.h"

#include <umbra/Umbra.h>

#include <gtest/gtest.h>

namespace
{

const auto accent = juce::Colour(0xff4a5a78);
const auto panelColour = juce::Colour(0xffeeeef2);
const auto plateColour = juce::Colour(0xffd8dce6);

void drawScenes(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xfff8f8fa));

    // A panel with its shadow falling down-right.
    umbra::DropShadows panelShadow{{accent.withAlpha(0.125f), 3, {2, 2}}};
    juce::Path panel;
    panel.addRoundedRectangle(20.0f, 20.0f, 200.0f, 60.0f, 11.0f);
    panelShadow.render(g, panel);
    g.setColour(panelColour);
    g.fillPath(panel);

    // Toggles: a plate with an inner shadow from above.
    umbra::InnerShadows toggleShadow{{juce::Colours::black.withAlpha(0.25f), 3, {0, 2}}};
    for (int i = 0; i < 3; ++i)
    {
        juce::Path plate;
        plate.addRoundedRectangle(20.0f + 50.0f * float(i), 100.0f, 40.0f, 22.0f, 6.0f);
        g.setColour(plateColour);
        g.fillPath(plate);
        toggleShadow.render(g, plate);
    }

    // Bound bars with shadows to both sides, in a view with inner shadows from above and below.
    umbra::InnerShadows viewShadow{{accent.withAlpha(0.25f), 3, {0, 2}},
                                   {accent.withAlpha(0.25f), 3, {0, -2}}};
    umbra::DropShadows barShadows{{accent.withAlpha(0.25f), 2, {1, 0}},
                                  {accent.withAlpha(0.25f), 2, {-1, 0}}};
    const juce::Rectangle<float> view(20.0f, 140.0f, 200.0f, 60.0f);
    g.setColour(juce::Colours::white);
    g.fillRect(view);
    for (const float x : {60.0f, 170.0f})
    {
        juce::Path bar;
        bar.addRectangle(x, view.getY(), 3.0f, view.getHeight());
        barShadows.render(g, bar);
        g.setColour(accent);
        g.fillPath(bar);
    }
    juce::Path viewPath;
    viewPath.addRectangle(view);
    viewShadow.render(g, viewPath);

    // A star with two soft coloured drop shadows, a stroked arrow, and a deep inner shadow.
    umbra::DropShadows starShadows{{juce::Colours::red.withAlpha(0.5f), 12, {-6, 6}},
                                   {juce::Colours::blue.withAlpha(0.5f), 12, {6, 6}}};
    umbra::InnerShadows starInner{{juce::Colours::black.withAlpha(0.6f), 8, {3, 3}, 2}};
    juce::Path star;
    star.addStar({300.0f, 70.0f}, 5, 22.0f, 50.0f);
    starShadows.render(g, star);
    g.setColour(juce::Colours::gold);
    g.fillPath(star);
    starInner.render(g, star);

    juce::Path arrow;
    arrow.startNewSubPath(260.0f, 180.0f);
    arrow.lineTo(300.0f, 150.0f);
    arrow.lineTo(340.0f, 180.0f);
    const juce::PathStrokeType stroke(5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    umbra::DropShadows arrowShadow{{juce::Colours::black.withAlpha(0.5f), 4, {0, 3}}};
    arrowShadow.render(g, arrow, stroke);
    g.setColour(accent);
    g.strokePath(arrow, stroke);
}

TEST(Pictures, EditorScenes)
{
    const juce::File folder(UMBRA_PICTURES_DIR);
    ASSERT_TRUE(folder.createDirectory());
    for (const float scale : {1.0f, 2.0f})
    {
        const int s = int(scale);
        const auto image = umbra_test::drawn(380 * s, 220 * s, drawScenes, juce::Colours::white, scale);
        const auto file = folder.getChildFile("shadows-x" + juce::String(s) + ".png");
        file.deleteFile();
        juce::FileOutputStream out(file);
        ASSERT_TRUE(out.openedOk());
        ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
    }
}

} // namespace
