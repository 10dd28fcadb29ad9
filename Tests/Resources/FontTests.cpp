// The shared fonts: built once, each from its own embedded typeface, and able to draw text.

#include "Fonts.h"

#include <BinaryData.h>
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
    const char* data;
    int size;
};

const SharedFont sharedFonts[] = {
    {"Inter", getInter, "Inter", "Regular", BinaryData::InterRegular_ttf, BinaryData::InterRegular_ttfSize},
    {"Inter Bold", getInterBold, "Inter", "Bold", BinaryData::InterBold_ttf, BinaryData::InterBold_ttfSize},
    {"Inria Sans", getInriaSans, "Inria Sans", "Regular", BinaryData::InriaSansRegular_ttf,
     BinaryData::InriaSansRegular_ttfSize},
    {"Inria Sans Bold", getInriaSansBold, "Inria Sans", "Bold", BinaryData::InriaSansBold_ttf,
     BinaryData::InriaSansBold_ttfSize},
};

/** Every full name (name ID 4) that a TrueType file's name table holds, on every platform. */
juce::StringArray fullNamesOf(const char* data, int size)
{
    juce::StringArray names;
    const auto* bytes = reinterpret_cast<const juce::uint8*>(data);
    const auto u16 = [&](int at) { return at + 2 <= size ? (bytes[at] << 8) | bytes[at + 1] : 0; };
    const auto u32 = [&](int at) { return at + 4 <= size ? (u16(at) << 16) | u16(at + 2) : 0; };
    int table = 0;
    for (int i = 0; i < u16(4); ++i)
        if (juce::String(data + 12 + 16 * i, 4) == "name")
            table = u32(12 + 16 * i + 8);
    const int strings = table + u16(table + 4);
    for (int i = 0; i < u16(table + 2); ++i)
    {
        const int record = table + 6 + 12 * i;
        if (u16(record + 6) != 4)
            continue;
        const int platform = u16(record), start = strings + u16(record + 10), length = u16(record + 8);
        juce::String name;
        for (int at = start; at < start + length && at < size; at += platform == 1 ? 1 : 2)
            name += (juce::juce_wchar)(platform == 1 ? bytes[at] : u16(at));
        names.add(name);
    }
    return names;
}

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

// On Windows JUCE finds a typeface loaded from memory again by the first full name in its file, asking for
// the normal weight: a bold face whose first full name is the family's alone is drawn as the regular one.
TEST(Fonts, EachNamesItsStyleInEveryFullName)
{
    for (const auto& font : sharedFonts)
    {
        const auto names = fullNamesOf(font.data, font.size);
        ASSERT_FALSE(names.isEmpty()) << font.name;
        for (const auto& name : names)
            EXPECT_EQ(name, juce::String(font.family) + " " + font.style) << font.name;
    }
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
