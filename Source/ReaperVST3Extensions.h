#pragma once

#include <juce_core/juce_core.h>

/** Exchanges the sample's path with the host's track when the host offers it. */
class ReaperVST3Extensions
{
public:
    /** The track string under `key`, or "" when the host offers none. */
    juce::String getNamedConfigParam(const juce::String& key) const
    {
        juce::ignoreUnused(key);
        return {};
    }

    void setNamedConfigParam(const juce::String& key, const juce::String& value) { juce::ignoreUnused(key, value); }
};
