#pragma once

#include <juce_graphics/juce_graphics.h>

// The outline of an SVG document given as UTF-8 text (one of the embedded icons), in the units of its view
// box; an empty path for text that is not an SVG document.
juce::Path getOutlineFromSVG(const char* svgText);
