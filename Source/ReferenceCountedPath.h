#pragma once

#include <juce_graphics/juce_graphics.h>

/** An outline that can travel inside a juce::var, such as the icon property of a rotary. */
struct ReferenceCountedPath : public juce::ReferenceCountedObject
{
    ReferenceCountedPath() = default;
    explicit ReferenceCountedPath(juce::Path p) : path(std::move(p)) {}

    juce::Path path;
};
