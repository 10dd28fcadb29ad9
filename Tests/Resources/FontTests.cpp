// The shared fonts: built once, each from its own embedded typeface, and able to draw text.

#include "Fonts.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
struct SharedFont
{
    const char* name;
    const juce::Font& (*get)();
    const char* family;
    const char* style;
};

const SharedFont sharedFonts[] = {
    {"Inter", getInter, "Inter", "Regular"},
    {"Inter Bold", getInterBold, "Inter", "Bold"},
    {"Inria Sans", getInriaSans, "Inria Sans", "Regular"},
    {"Inria Sans Bold", getInriaSansBold, "Inria Sans", "Bold"},
};

juce::Path outlineOf(const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font, text, 0.0f, 0.0f);
    juce::Path path;
    glyphs.createPath(path);
    return path;
}
} // namespace

TEST(Fonts, EachIsBuiltOnceAndShared)
{
    for (const auto& font : sharedFonts)
    {
        const auto* first = &font.get();
        EXPECT_EQ(&font.get(), first) << font.name;
        EXPECT_EQ(font.get().getTypefacePtr(), first->getTypefacePtr()) << font.name;
    }
}

TEST(Fonts, EachHoldsItsOwnEmbeddedTypeface)
{
    for (const auto& font : sharedFonts)
    {
        const auto typeface = font.get().getTypefacePtr();
        ASSERT_NE(typeface, nullptr) << font.name;
        EXPECT_EQ(typeface->getName(), font.family) << font.name;
        EXPECT_EQ(typeface->getStyle(), font.style) << font.name;
    }

    // A copy at another height keeps the typeface (callers take copies with withHeight).
    EXPECT_EQ(getInterBold().withHeight(31.0f).getTypefacePtr(), getInterBold().getTypefacePtr());
}

TEST(Fonts, EachDrawsGlyphsOfItsOwnShape)
{
    const juce::String text(juce::CharPointer_UTF8("Tovrel 0.5x \xc3\x84\xc3\xa4 \xc3\x9f \xc5\x81"));
    juce::Array<float> widths;

    for (const auto& font : sharedFonts)
    {
        const auto sized = font.get().withHeight(40.0f);
        const auto outline = outlineOf(sized, text);
        ASSERT_FALSE(outline.isEmpty()) << font.name;

        // The glyphs stand on the baseline (y 0) and reach up about a cap height.
        const auto bounds = outline.getBounds();
        EXPECT_GT(bounds.getHeight(), 20.0f) << font.name;
        EXPECT_LT(bounds.getHeight(), 45.0f) << font.name;
        widths.add(bounds.getWidth());
    }

    // Bold is wider than regular in each family, and the families differ.
    EXPECT_GT(widths[1], widths[0]);
    EXPECT_GT(widths[3], widths[2]);
    EXPECT_GT(std::abs(widths[0] - widths[2]), 1.0f);
}
