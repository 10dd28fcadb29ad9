// The recording input settings over the processor's device manager, with fake input devices: building the
// panel opens nothing and keeps restored settings; choices reach the device; the meter follows the input.

#include "Components/InputDeviceSelector.h"
#include "DeviceRig.h"
#include "PluginParameters.h"
#include "ViewRig.h"

#include <gtest/gtest.h>

using fxpaneltest::DeviceRig;
using fxpaneltest::ThemedHost;

namespace
{
/** The device settings a saved state carries, or null. */
std::unique_ptr<juce::XmlElement> savedDeviceSettings(TovrelAudioProcessor& processor)
{
    // The saved state starts with the tree's byte size and a second int that is skipped. The
    // tree's data begins 8 bytes in, after those two 4-byte ints.
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    juce::MemoryInputStream in(block, false);
    const int treeSize = in.readInt();
    in.readInt();
    const auto tree = juce::ValueTree::readFromData((const char*)block.getData() + 8, (size_t)treeSize);
    // Gives null when the saved property holds no XML, as it does before any device has been
    // chosen.
    return juce::parseXML(tree.getProperty(PluginParameters::State::SAVED_DEVICE_SETTINGS).toString());
}

/** A saved project whose recording input is the field recorder at 96 kHz with 64-sample buffers. */
juce::MemoryBlock projectWithFieldRecorder()
{
    // Uses its own rig, so the test's second rig starts from nothing but this saved block.
    DeviceRig rig;
    rig.processor.initializeDeviceManager();
    rig.choose(fxpaneltest::recorderName, 96000.0, 64);
    juce::MemoryBlock block;
    rig.processor.getStateInformation(block);
    return block;
}

struct SelectorRig
{
    // Hosts the selector at 1200 x 700, the size the snapshot test also uses.
    SelectorRig() { host.host(selector, {0, 0, 1200, 700}); }

    DeviceRig devices;
    ThemedHost host;
    // Declared after `devices` because it takes `devices.manager()`. In reverse destruction the
    // selector then goes before the manager.
    InputDeviceSelector selector{devices.manager(), 0, 2, true};
};
} // namespace

TEST(InputSettingsRestore, BuildingThePanelOpensNoDeviceAndKeepsTheRestoredSettings)
{
    const auto project = projectWithFieldRecorder();

    DeviceRig rig;
    // Restores the project before `initializeDeviceManager` has run on this rig.
    rig.processor.setStateInformation(project.getData(), (int)project.getSize());
    const auto restored = savedDeviceSettings(rig.processor);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->getStringAttribute("audioInputDeviceName"), fxpaneltest::recorderName);

    {
        ThemedHost host;
        InputDeviceSelector selector(rig.manager(), 0, 2, true);
        host.host(selector, {0, 0, 1200, 700});
        DeviceRig::settle();

        // Nothing opened, and a save after merely opening the editor keeps the user's device.
        EXPECT_EQ(rig.manager().getCurrentAudioDevice(), nullptr);
        // The fake device type has not even created a device object.
        EXPECT_EQ(rig.fake->devicesCreated(), 0);
        const auto saved = savedDeviceSettings(rig.processor);
        ASSERT_NE(saved, nullptr);
        // The `true` argument ignores attribute order, so only the settings themselves must match.
        EXPECT_TRUE(saved->isEquivalentTo(restored.get(), true)) << saved->toString();

        // Shown, the devices open with the restored settings, and the panel shows them.
        rig.processor.initializeDeviceManager();
        DeviceRig::settle();
        auto* device = rig.manager().getCurrentAudioDevice();
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->getName(), fxpaneltest::recorderName);
        EXPECT_EQ(device->getCurrentSampleRate(), 96000.0);
        EXPECT_EQ(selector.typeBox.getText(), "Fake Audio");
        EXPECT_EQ(selector.deviceBox.getText(), fxpaneltest::recorderName);
        // The rate and buffer boxes use the values themselves as item IDs, so 96000 means 96 kHz
        // and 64 means 64 samples.
        EXPECT_EQ(selector.sampleRateBox.getSelectedId(), 96000);
        EXPECT_EQ(selector.bufferSizeBox.getSelectedId(), 64);
        EXPECT_TRUE(savedDeviceSettings(rig.processor)->isEquivalentTo(restored.get(), true));
    }
}

TEST(InputSettingsRestore, WithoutSavedSettingsNothingOpensUntilShown)
{
    SelectorRig rig;
    DeviceRig::settle();
    EXPECT_EQ(rig.devices.manager().getCurrentAudioDevice(), nullptr);
    EXPECT_EQ(savedDeviceSettings(rig.devices.processor), nullptr);
    EXPECT_FALSE(rig.selector.channelList.isVisible());
    // The two items are the two fake device types.
    EXPECT_EQ(rig.selector.typeBox.getNumItems(), 2);
}

TEST(InputSettingsChoices, RateAndBufferSizeReachTheDevice)
{
    SelectorRig rig;
    rig.devices.processor.initializeDeviceManager();
    DeviceRig::settle();
    EXPECT_EQ(rig.selector.deviceBox.getText(), fxpaneltest::interfaceName);
    EXPECT_EQ(rig.selector.sampleRateBox.getText(), "44100 hz");
    // With nothing saved, the first device opens at 44100 Hz.
    EXPECT_EQ(rig.selector.sampleRateBox.getSelectedId(), 44100);
    EXPECT_TRUE(rig.selector.sampleRateBox.isEnabled());
    EXPECT_TRUE(rig.selector.channelList.isVisible());
    EXPECT_FALSE(rig.selector.noDeviceLabel.isVisible());

    // As the user picks an item.
    rig.selector.sampleRateBox.setSelectedId(96000, juce::sendNotificationSync);
    EXPECT_EQ(rig.devices.manager().getCurrentAudioDevice()->getCurrentSampleRate(), 96000.0);
    rig.selector.bufferSizeBox.setSelectedId(256, juce::sendNotificationSync);
    EXPECT_EQ(rig.devices.manager().getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 256);
    // Changing the buffer size must keep the rate chosen before it.
    EXPECT_EQ(rig.devices.manager().getCurrentAudioDevice()->getCurrentSampleRate(), 96000.0);

    // Another device of the type.
    rig.selector.deviceBox.setSelectedId(2, juce::sendNotificationSync);
    DeviceRig::settle();
    EXPECT_EQ(rig.devices.manager().getCurrentAudioDevice()->getName(), fxpaneltest::recorderName);
    EXPECT_EQ(rig.selector.channelList.getItems(), juce::StringArray({"Left + Right", "Aux"}));
    EXPECT_EQ(rig.selector.bufferSizeBox.getNumItems(), 2);

    // Choices are the user's: they are what a save keeps.
    const auto saved = savedDeviceSettings(rig.devices.processor);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->getStringAttribute("audioInputDeviceName"), fxpaneltest::recorderName);
}

TEST(InputSettingsChoices, AnotherTypeListsItsDevicesAndOpensTheFirstWithDefaultChannels)
{
    SelectorRig rig;
    rig.devices.processor.initializeDeviceManager();
    DeviceRig::settle();
    rig.selector.sampleRateBox.setSelectedId(96000, juce::sendNotificationSync);

    // Type ID 2 is "Other Audio". Its only device opens with both inputs active, listed as one
    // stereo pair.
    rig.selector.typeBox.setSelectedId(2, juce::sendNotificationSync);
    DeviceRig::settle();
    auto* device = rig.devices.manager().getCurrentAudioDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->getTypeName(), "Other Audio");
    EXPECT_EQ(device->getName(), fxpaneltest::otherName);
    EXPECT_EQ(rig.selector.deviceBox.getNumItems(), 1);
    EXPECT_EQ(rig.selector.deviceBox.getText(), fxpaneltest::otherName);
    EXPECT_EQ(device->getActiveInputChannels().countNumberOfSetBits(), 2);
    EXPECT_EQ(rig.selector.channelList.getItems(), juce::StringArray({"In L + R"}));
}

TEST(InputSettingsChoices, ClosingTheDeviceShowsTheNoDeviceLine)
{
    SelectorRig rig;
    rig.devices.processor.initializeDeviceManager();
    DeviceRig::settle();
    rig.devices.manager().closeAudioDevice();
    // The change message is sent by hand after the close, so the selector updates to the no-device
    // line.
    rig.devices.manager().sendChangeMessage();
    DeviceRig::settle();
    EXPECT_TRUE(rig.selector.noDeviceLabel.isVisible());
    EXPECT_EQ(rig.selector.channelList.getNumRows(), 0);
}

TEST(InputLevelMeter, FollowsAKnownInputLevelAndShowsZeroWithoutInput)
{
    SelectorRig rig;
    // The level is set before the device opens, so the first reading can already match.
    rig.devices.fake->setInputLevel(0.25f);
    rig.devices.processor.initializeDeviceManager();
    DeviceRig::settle();
    auto& meter = rig.selector.levelMeter;

    // Calls the timer directly until the level is within 0.006 of 0.25, giving up after 3000.
    ASSERT_TRUE(testsupport::pumpUntil(
        [&]
        {
            meter.timerCallback();
            return std::abs(meter.getLevel() - 0.25f) < 0.006f;
        },
        3000));

    // A hidden panel does not poll.
    rig.selector.setVisible(false);
    rig.devices.manager().closeAudioDevice();
    meter.timerCallback();
    EXPECT_NEAR(meter.getLevel(), 0.25f, 0.006f);
    rig.selector.setVisible(true);
    // Once visible again, the meter reads 0 because no device is open.
    meter.timerCallback();
    EXPECT_EQ(meter.getLevel(), 0.0f);
}
