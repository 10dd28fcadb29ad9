// The icons as the editor gets them: outlines that fill their view boxes, and nothing for text that is not
// an SVG document.

#include "EmbeddedIcons.h"
#include "Icons.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

TEST(Icons, EachOutlineFillsItsViewBox)
{
    for (const auto& icon : embeddedIcons)
    {
        const auto outline = getOutlineFromSVG(icon.svg);
        ASSERT_FALSE(outline.isEmpty()) << icon.name;

        const auto bounds = outline.getBounds();
        const juce::Rectangle<float> viewBox(icon.width, icon.height);
        EXPECT_TRUE(viewBox.expanded(0.01f).contains(bounds)) << icon.name << ": " << bounds.toString();

        // Drawn to its box: across most of one side, and not a sliver on the other.
        const auto widthShare = bounds.getWidth() / icon.width;
        const auto heightShare = bounds.getHeight() / icon.height;
        EXPECT_GT(juce::jmax(widthShare, heightShare), 0.8f) << icon.name << ": " << bounds.toString();
        EXPECT_GT(juce::jmin(widthShare, heightShare), 0.3f) << icon.name << ": " << bounds.toString();
    }
}

TEST(Icons, AreFilledShapesWithoutStrokes)
{
    // A visible stroke would come out as the outline of the stroke, not the shape.
    for (const auto& icon : embeddedIcons)
    {
        const auto document = juce::parseXML(juce::String::fromUTF8(icon.svg));
        ASSERT_NE(document, nullptr) << icon.name;

        for (auto* element : document->getChildIterator())
        {
            EXPECT_FALSE(element->hasAttribute("stroke")) << icon.name;
            EXPECT_FALSE(element->getStringAttribute("style").contains("stroke")) << icon.name;
        }
    }
}

TEST(Icons, LoopWithReleaseIsLoopWithStartMirrored)
{
    const auto start = getOutlineFromSVG(BinaryData::IconLoopStart_svg);
    auto release = start;
    release.applyTransform(juce::AffineTransform::scale(-1.0f, 1.0f));

    const auto bounds = start.getBounds();
    EXPECT_FLOAT_EQ(release.getBounds().getX(), -bounds.getRight());
    EXPECT_FLOAT_EQ(release.getBounds().getY(), bounds.getY());

    // Point for point the mirror image, and not the same picture: the two toggles look different.
    int differing = 0;
    for (float y = 0.5f; y < 58.0f; y += 1.0f)
        for (float x = 0.5f; x < 35.0f; x += 1.0f)
        {
            EXPECT_EQ(release.contains(-x, y), start.contains(x, y)) << x << ", " << y;
            differing += start.contains(x, y) != start.contains(35.0f - x, y) ? 1 : 0;
        }
    EXPECT_GT(differing, 100);
}

TEST(Icons, TextThatIsNotAnSvgDocumentGivesAnEmptyOutline)
{
    const char* const notSvg[] = {nullptr,
                                  "",
                                  "not a document",
                                  "<svg width=\"10\" height=\"10\"><path d=\"M0 0L10 0L10 10Z\"/>",
                                  "<html><body><path d=\"M0 0L10 0L10 10Z\"/></body></html>",
                                  "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"/>"};

    for (const auto* text : notSvg)
        EXPECT_TRUE(getOutlineFromSVG(text).isEmpty()) << (text != nullptr ? text : "(null)");

    const auto square =
        getOutlineFromSVG("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\" "
                          "viewBox=\"0 0 10 10\"><path d=\"M1 1H9V9H1Z\"/></svg>");
    EXPECT_EQ(square.getBounds(), juce::Rectangle<float>(1.0f, 1.0f, 8.0f, 8.0f));
}
