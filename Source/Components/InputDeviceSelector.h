#pragma once

#include "ChannelSelectorListBox.h"
#include "CustomComponent.h"
#include "DeviceLevelMeter.h"

#include <juce_audio_devices/juce_audio_devices.h>

/** Where recordings come from: the audio system, the input device, its input channels, the sample rate and
   the buffer size of the recording device manager, with a live input level.

    The panel shows the manager's state and changes it only when the user makes a choice: building it opens
    no device and leaves the settings that a restored project brought untouched, so that the devices are
    opened with those settings when the panel is shown or a recording starts. */
class InputDeviceSelector : public CustomComponent, public juce::ChangeListener
{
public:
    InputDeviceSelector(juce::AudioDeviceManager& deviceManager, int minInputChannels, int maxInputChannels,
                        bool useStereoPairs);
    ~InputDeviceSelector() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;
    /** The manager changed: the controls show its state. */
    void changeListenerCallback(juce::ChangeBroadcaster*) override;

    /** Applies the four drop-downs to the manager: the user chose something in one of them. */
    void settingsChanged();
    /** Enables and shows the controls that make sense for the manager's state. */
    void updateEnablement();

    juce::AudioDeviceManager& deviceManager;
    /** The device of the last change message that found one open; only compared with null. */
    juce::AudioIODevice* currentDevice = nullptr;

    juce::Label titleLabel{{}, "Input Device Settings"};
    juce::Label noDeviceLabel{{}, "No device opened, check DAW audio settings if issues persist"};
    juce::Label typeLabel{{}, "Type: "};
    juce::Label deviceLabel{{}, "Device: "};
    juce::Label channelsLabel{{}, "Channels: "};
    juce::Label sampleRateLabel{{}, "Sample rate: "};
    juce::Label bufferSizeLabel{{}, "Buffer size: "};
    /** Item id = the type's index + 1. */
    juce::ComboBox typeBox;
    /** Input devices of the selected type; item id = index + 1. */
    juce::ComboBox deviceBox;
    /** Item id = the rate in Hz. */
    juce::ComboBox sampleRateBox;
    /** Item id = the size in samples. */
    juce::ComboBox bufferSizeBox;
    DeviceLevelMeter levelMeter;
    ChannelSelectorListBox channelList;

private:
    /** The manager's device type and input device shown in the type and device boxes, without applying
        anything. */
    void showTypeAndDevice();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(InputDeviceSelector)
};
