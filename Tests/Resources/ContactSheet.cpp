// Draws the icons and the fonts into PNG files beside the test program, to look at:
//  icons.png        every icon at 4 pixels a unit on its view box (outlined), and the four fonts;
//  icons/<name>.png each icon alone at 8 pixels a unit;
//  icons-small.png  every icon scaled to fit 14, 20 and 28 pixel high buttons, on the light and the dark
//                   palette's backgrounds, as the editor shows them.

#include "EmbeddedIcons.h"
#include "Fonts.h"
#include "Icons.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// Background and ink colours for the light and the dark palette, in that order of pairs.
const juce::Colour light(0xFFFDF6C3), lightInk(0xFF171614), dark(0xFF282625), darkInk(0xFFE8DCCB);
// Margin around the sheets and space between icons and between rows.
constexpr float gap = 24.0f;

// The old file is deleted first, because juce::FileOutputStream writes at the end of an existing
// file. The parent directory is created for the icons/ subfolder. An ASSERT failure here ends only
// this helper.
void writePng(const juce::Image& image, const juce::String& name)
{
    const auto file = juce::File(TOVREL_TEST_OUTPUT_DIR).getChildFile(name);
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out(file);
    ASSERT_TRUE(out.openedOk()) << file.getFullPathName();
    ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
}

// An icon counts as a label when its view box is more than 2.5 times as wide as it is high.
// IconHideFX at 225 by 29 is a label, while IconDrag at 47 by 32 is not.
bool isLabel(const EmbeddedIcon& icon)
{
    return icon.width > 2.5f * icon.height;
}
} // namespace

TEST(ContactSheet, DrawsEveryIconLargeOnItsViewBoxAndTheFonts)
{
    constexpr float scale = 4.0f, lineHeight = 44.0f;
    constexpr int width = 1500;

    // Layout pass: each scaled box goes on the current row unless it and a trailing gap would pass
    // the sheet width, in which case a new row starts under the tallest box so far. Logo at 340
    // units is 1360 pixels, which fills most of a 1500-pixel row.
    std::vector<juce::Point<float>> origins;
    float x = gap, y = gap, rowHeight = 0.0f;
    for (const auto& icon : embeddedIcons)
    {
        if (x + icon.width * scale + gap > width)
        {
            x = gap;
            y += rowHeight + gap;
            rowHeight = 0.0f;
        }
        origins.emplace_back(x, y);
        x += icon.width * scale + gap;
        rowHeight = juce::jmax(rowHeight, icon.height * scale);
    }
    const auto fontTop = y + rowHeight + gap;

    // The image height is the icon rows plus four 44-pixel font lines and a bottom gap.
    juce::Image sheet(juce::Image::RGB, width, juce::roundToInt(fontTop + 4.0f * lineHeight + gap), true);
    juce::Graphics g(sheet);
    g.fillAll(light);

    for (size_t i = 0; i < embeddedIcons.size(); ++i)
    {
        const auto& icon = embeddedIcons[i];
        // The view box is outlined in translucent grey so the shape can be compared with its box.
        g.setColour(juce::Colours::grey.withAlpha(0.35f));
        g.drawRect(
            juce::Rectangle<float>(origins[i].x, origins[i].y, icon.width * scale, icon.height * scale),
            1.0f);
        g.setColour(lightInk);
        // Scaling before translating maps view-box coordinates onto the scaled box at its origin.
        g.fillPath(getOutlineFromSVG(icon.svg),
                   juce::AffineTransform::scale(scale).translated(origins[i].x, origins[i].y));
    }

    const juce::Font* fonts[] = {&getInter(), &getInterBold(), &getInriaSans(), &getInriaSansBold()};
    // The specimen mixes ASCII with non-ASCII letters written as UTF-8 bytes.
    const juce::String specimen(juce::CharPointer_UTF8("Tovrel sampler: Attack 12 ms, Speed 0.50x, Mix 35 %, "
                                                       "\xc3\x84pfel & Gr\xc3\xb6\xc3\x9f"
                                                       "e, \xc5\x81\xc3\xb3"
                                                       "d\xc5\xba"));
    g.setColour(lightInk);
    for (int i = 0; i < 4; ++i)
    {
        g.setFont(fonts[i]->withHeight(34.0f));
        g.drawText(specimen,
                   juce::Rectangle<float>(gap, fontTop + lineHeight * i, width - 2 * gap, lineHeight),
                   juce::Justification::centredLeft);
    }

    writePng(sheet, "icons.png");
}

TEST(ContactSheet, DrawsEachIconAloneLarge)
{
    constexpr float scale = 8.0f;

    for (const auto& icon : embeddedIcons)
    {
        // The image is the view box times 8, for example 39 by 41 for IconAdd gives 312 by 328
        // pixels.
        juce::Image image(juce::Image::RGB, juce::roundToInt(icon.width * scale),
                          juce::roundToInt(icon.height * scale), true);
        juce::Graphics g(image);
        g.fillAll(light);
        g.setColour(lightInk);
        g.fillPath(getOutlineFromSVG(icon.svg), juce::AffineTransform::scale(scale));
        writePng(image, juce::String("icons/") + icon.name + ".png");
    }
}

TEST(ContactSheet, DrawsEveryIconAtButtonSizes)
{
    constexpr float heights[] = {14.0f, 20.0f, 28.0f};
    constexpr int width = 1100;
    // Each of the 2 palettes times 3 heights gets two rows, one for icons and one for labels, and
    // each row is h plus gap high. That gives 4 × (14 + 20 + 28 + 3 × 24), which is 536 pixels.
    const int height = juce::roundToInt(2.0f * 2.0f * (14.0f + 20.0f + 28.0f + 3.0f * gap));

    juce::Image sheet(juce::Image::RGB, width, height, true);
    juce::Graphics g(sheet);
    float top = 0.0f;

    for (int palette = 0; palette < 2; ++palette)
        for (const auto h : heights)
            for (const bool labels : {false, true})
            {
                g.setColour(palette == 0 ? light : dark);
                g.fillRect(0.0f, top, static_cast<float>(width), h + gap);
                g.setColour(palette == 0 ? lightInk : darkInk);

                float left = gap;
                for (const auto& icon : embeddedIcons)
                {
                    // Icons and labels go in separate rows, so wide labels do not push icons off
                    // the sheet.
                    if (isLabel(icon) != labels)
                        continue;
                    // The width keeps the view box's proportions at height h. IconHideFX at 14
                    // pixels is about 108.6 pixels wide.
                    const juce::Rectangle<float> area(left, top + gap / 2, icon.width * h / icon.height, h);
                    const auto outline = getOutlineFromSVG(icon.svg);
                    // The outline's own bounds are fitted into the area with its proportions kept,
                    // so any blank margin in the view box is not drawn.
                    g.fillPath(outline, outline.getTransformToScaleToFit(area, true));
                    left = area.getRight() + gap;
                }
                top += h + gap;
            }

    writePng(sheet, "icons-small.png");
}
