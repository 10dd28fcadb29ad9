#pragma once

// A processor whose recording device manager offers only fake input devices (this machine may have no sound
// card): "Fake Audio" with a four-channel interface and a three-channel recorder, and "Other Audio" with one
// stereo device.

#include "FakeAudioDevice.h"
#include "PluginProcessor.h"
#include "TestSupport.h"

namespace fxpaneltest
{
inline const juce::String interfaceName = "Studio Interface";
inline const juce::String recorderName = "Field Recorder";
inline const juce::String otherName = "Other Device";

struct DeviceRig
{
    DeviceRig()
    {
        auto first = std::make_unique<testsupport::FakeAudioDeviceType>(
            "Fake Audio", std::vector<testsupport::FakeInputDeviceSpec>{
                              {interfaceName, {"Input 1", "Input 2", "Input 3", "Input 4"}},
                              {recorderName, {"Left", "Right", "Aux"}, {48000.0, 96000.0}, {64, 256}}});
        auto second = std::make_unique<testsupport::FakeAudioDeviceType>(
            "Other Audio", std::vector<testsupport::FakeInputDeviceSpec>{{otherName, {"In L", "In R"}}});
        fake = first.get();
        other = second.get();
        processor.deviceManager.addAudioDeviceType(std::move(first));
        processor.deviceManager.addAudioDeviceType(std::move(second));
    }

    ~DeviceRig() { processor.deviceManager.closeAudioDevice(); }

    juce::AudioDeviceManager& manager() { return processor.deviceManager; }

    /** Chooses an input device of the current type, as a settings change by the user does. */
    void choose(const juce::String& deviceName, double rate = 0.0, int bufferSize = 0)
    {
        auto setup = manager().getAudioDeviceSetup();
        setup.inputDeviceName = deviceName;
        setup.useDefaultInputChannels = true;
        if (rate > 0.0)
            setup.sampleRate = rate;
        if (bufferSize > 0)
            setup.bufferSize = bufferSize;
        ASSERT_EQ(manager().setAudioDeviceSetup(setup, true), "");
    }

    /** Lets the manager's change messages arrive. */
    static void settle()
    {
        testsupport::pumpUntil([] { return false; }, 50);
    }

    TovrelAudioProcessor processor;
    testsupport::FakeAudioDeviceType* fake = nullptr;
    testsupport::FakeAudioDeviceType* other = nullptr;
};
} // namespace fxpaneltest
