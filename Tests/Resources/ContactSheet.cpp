// Draws every icon and the four fonts into icons.png beside the test program, to look at: each icon large
// (4 pixels a unit) with its view box outlined, then all of them at about the size the editor shows them,
// in the light and the dark palette's colours.

#include "EmbeddedIcons.h"
#include "Fonts.h"
#include "Icons.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
const juce::Colour light(0xFFFDF6C3), lightInk(0xFF171614), dark(0xFF282625), darkInk(0xFFE8DCCB);

// Fills the icon's outline into `area` as the editor's buttons do: scaled to fit, proportions kept.
void drawIcon(juce::Graphics& g, const EmbeddedIcon& icon, juce::Rectangle<float> area, juce::Colour ink)
{
    const auto outline = getOutlineFromSVG(icon.svg);
    g.setColour(ink);
    g.fillPath(outline, outline.getTransformToScaleToFit(area, true));
}
} // namespace

TEST(ContactSheet, DrawsEveryIconAndFont)
{
    constexpr float scale = 4.0f, gap = 24.0f, small = 20.0f;
    constexpr int width = 1500;

    // Large icons in rows.
    std::vector<juce::Rectangle<float>> boxes;
    float x = gap, y = gap, rowHeight = 0.0f;
    for (const auto& icon : embeddedIcons)
    {
        const auto w = icon.width * scale, h = icon.height * scale;
        if (x + w + gap > width)
        {
            x = gap;
            y += rowHeight + gap;
            rowHeight = 0.0f;
        }
        boxes.emplace_back(x, y, w, h);
        x += w + gap;
        rowHeight = juce::jmax(rowHeight, h);
    }
    const auto smallTop = y + rowHeight + gap;
    const auto fontTop = smallTop + 2.0f * (small + gap);
    const int height = juce::roundToInt(fontTop + 4.0f * 44.0f + gap);

    juce::Image sheet(juce::Image::RGB, width, height, true);
    juce::Graphics g(sheet);
    g.fillAll(light);

    for (size_t i = 0; i < embeddedIcons.size(); ++i)
    {
        g.setColour(juce::Colours::grey.withAlpha(0.35f));
        g.drawRect(boxes[i], 1.0f);
        drawIcon(g, embeddedIcons[i], boxes[i], lightInk);
    }

    // Small, at the height buttons give them, on both palettes.
    for (int row = 0; row < 2; ++row)
    {
        const auto top = smallTop + static_cast<float>(row) * (small + gap);
        g.setColour(row == 0 ? light : dark);
        g.fillRect(0.0f, top - gap / 2, static_cast<float>(width), small + gap);
        float left = gap;
        for (const auto& icon : embeddedIcons)
        {
            const auto w = icon.width * small / juce::jmax(icon.height, 24.0f);
            drawIcon(g, icon, {left, top, w, small}, row == 0 ? lightInk : darkInk);
            left += w + gap;
        }
    }

    // The fonts.
    const juce::Font* fonts[] = {&getInter(), &getInterBold(), &getInriaSans(), &getInriaSansBold()};
    g.setColour(lightInk);
    for (int i = 0; i < 4; ++i)
    {
        g.setFont(fonts[i]->withHeight(34.0f));
        g.drawText(
            "Tovrel sampler: Attack 12 ms, Speed 0.50x, Reverb Mix 35 %, Äpfel & Größe",
            juce::Rectangle<float>(gap, fontTop + static_cast<float>(i) * 44.0f, width - 2 * gap, 40.0f),
            juce::Justification::centredLeft);
    }

    const juce::File file(TOVREL_ICON_SHEET);
    file.deleteFile();
    juce::FileOutputStream out(file);
    ASSERT_TRUE(out.openedOk());
    ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(sheet, out));
}
