/*
 * Parses SVG text into one path of its outlines, giving an empty path at whichever step fails.
 */
#include "Icons.h"

#include <juce_gui_basics/juce_gui_basics.h>

juce::Path getOutlineFromSVG(const char* svgText)
{
    if (svgText == nullptr)
        return {};

    const auto document = juce::parseXML(juce::String::fromUTF8(svgText));

    if (document == nullptr)
        return {};

    // Null unless the document is an SVG one.
    const auto drawable = juce::Drawable::createFromSVG(*document);
    return drawable != nullptr ? drawable->getOutlineAsPath() : juce::Path();
}
