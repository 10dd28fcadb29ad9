#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** The input channels of the recording device as rows with tick boxes: a click turns a channel (or, with
    stereo pairs, a pair of channels) on or off, keeping between `minNumber` and `maxNumber` channels on. */
class ChannelSelectorListBox : public juce::ListBox, private juce::ListBoxModel, public juce::ChangeListener
{
public:
    ChannelSelectorListBox(juce::AudioDeviceManager& deviceManager, int minNumber, int maxNumber,
                           bool useStereoPairs);
    ~ChannelSelectorListBox() override;

    /** The device manager changed: the rows follow the open device's input channels. */
    void changeListenerCallback(juce::ChangeBroadcaster*) override;

    /** Turns the row's channel (or pair) on when it is off and off when it is on, and applies the result. */
    void flipEnablement(int row) const;
    /** Sets one channel bit, keeping the count of channels on within the limits: enabling past the maximum
        first turns off the lowest channel below `index` (else the highest one); disabling at the minimum does
        nothing. */
    void setBit(juce::BigInteger& channels, int index, bool value) const;
    /** The row name of two channels: their shared leading words once, then what differs ("Input 1 + 2"). */
    juce::String getNameForChannelPair(const juce::String& name1, const juce::String& name2) const;

    /** The rows' names. */
    const juce::StringArray& getItems() const noexcept { return items; }

    int getNumRows() override;
    void listBoxItemClicked(int row, const juce::MouseEvent&) override;
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool rowIsSelected) override;

private:
    /** Whether the row's channel, or either channel of its pair, is on in the current setup. */
    bool isRowOn(int row) const;

    juce::AudioDeviceManager& deviceManager;
    const int minNumber;
    const int maxNumber;
    const bool useStereoPairs;
    /** The device whose channels the rows show; null while none is open. */
    juce::AudioIODevice* currentDevice = nullptr;
    juce::StringArray items;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ChannelSelectorListBox)
};
