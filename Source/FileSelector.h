#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The file selector bar over the waveform editor. Files dragged over it belong to the window: the bar takes
    no drop of its own, so the window's rules hold there as everywhere else (the framed "Replace sample", the
    first loadable file of the list). */
class FileSelector final : public juce::FilenameComponent
{
public:
    using juce::FilenameComponent::FilenameComponent;

    bool isInterestedInFileDrag(const juce::StringArray&) override { return false; }
};
