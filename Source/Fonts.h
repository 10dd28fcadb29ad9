#pragma once

#include <juce_graphics/juce_graphics.h>

// The four typefaces embedded in the module. Each font is built on its first request and shared from then
// on; take a copy with the height you need (withHeight) rather than changing the shared one.
const juce::Font& getInter();
const juce::Font& getInterBold();
const juce::Font& getInriaSans();
const juce::Font& getInriaSansBold();
