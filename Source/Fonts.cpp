#include "Fonts.h"

#include <BinaryData.h>

namespace
{
// A typeface loaded from memory cannot be found again by its family name in this JUCE version, so the font
// holds on to the typeface itself.
juce::Font makeFont(const char* data, int size)
{
    return juce::Font(juce::Typeface::createSystemTypefaceFor(data, static_cast<size_t>(size)));
}
} // namespace

const juce::Font& getInter()
{
    static const juce::Font font = makeFont(BinaryData::InterRegular_ttf, BinaryData::InterRegular_ttfSize);
    return font;
}

const juce::Font& getInterBold()
{
    static const juce::Font font = makeFont(BinaryData::InterBold_ttf, BinaryData::InterBold_ttfSize);
    return font;
}

const juce::Font& getInriaSans()
{
    static const juce::Font font =
        makeFont(BinaryData::InriaSansRegular_ttf, BinaryData::InriaSansRegular_ttfSize);
    return font;
}

const juce::Font& getInriaSansBold()
{
    static const juce::Font font = makeFont(BinaryData::InriaSansBold_ttf, BinaryData::InriaSansBold_ttfSize);
    return font;
}
