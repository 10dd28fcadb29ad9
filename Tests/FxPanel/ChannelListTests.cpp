// The list of input channels: pair names, at most two channels on, and rows that follow the open device.

#include "Components/ChannelSelectorListBox.h"
#include "DeviceRig.h"

#include <gtest/gtest.h>

using fxpaneltest::DeviceRig;

namespace
{
juce::BigInteger activeInputs(DeviceRig& rig)
{
    auto* device = rig.manager().getCurrentAudioDevice();
    return device != nullptr && device->isPlaying() ? device->getActiveInputChannels() : juce::BigInteger();
}

juce::BigInteger bits(std::initializer_list<int> indices)
{
    juce::BigInteger result;
    for (const int i : indices)
        result.setBit(i);
    return result;
}

struct PairCase
{
    const char* first;
    const char* second;
    const char* row;
};

class ChannelPairNames : public ::testing::TestWithParam<PairCase>
{
};
} // namespace

TEST_P(ChannelPairNames, SharedLeadingWordsAppearOnce)
{
    DeviceRig rig;
    ChannelSelectorListBox list(rig.manager(), 0, 2, true);
    EXPECT_EQ(list.getNameForChannelPair(GetParam().first, GetParam().second), GetParam().row);
}

INSTANTIATE_TEST_SUITE_P(Names, ChannelPairNames,
                         ::testing::Values(PairCase{"Input 1", "Input 2", "Input 1 + 2"},
                                           PairCase{"Left", "Right", "Left + Right"},
                                           PairCase{"Input 11", "Input 12", "Input 11 + 12"},
                                           PairCase{"Mic Pre 3", "mic pre 4", "Mic Pre 3 + 4"},
                                           PairCase{" In ", "In", "In + In"}));

TEST(ChannelList, RowsFollowTheOpenDevice)
{
    DeviceRig rig;
    ChannelSelectorListBox list(rig.manager(), 0, 2, true);
    EXPECT_EQ(list.getItems().size(), 0); // nothing is open yet

    rig.processor.initializeDeviceManager();
    DeviceRig::settle();
    EXPECT_EQ(list.getItems(), juce::StringArray({"Input 1 + 2", "Input 3 + 4"}));

    // Another device (which may well take the old one's place in memory) brings its own rows; a lone last
    // channel is a row of its own.
    rig.choose(fxpaneltest::recorderName);
    DeviceRig::settle();
    EXPECT_EQ(list.getItems(), juce::StringArray({"Left + Right", "Aux"}));
    EXPECT_EQ(list.getNumRows(), 2);

    rig.manager().closeAudioDevice();
    DeviceRig::settle();
    EXPECT_EQ(list.getNumRows(), 0);
}

TEST(ChannelList, AtMostOnePairIsOnAndTheLastMayBeTurnedOff)
{
    DeviceRig rig;
    rig.processor.initializeDeviceManager();
    ChannelSelectorListBox list(rig.manager(), 0, 2, true);
    DeviceRig::settle();
    EXPECT_EQ(activeInputs(rig), bits({0, 1})); // the default: the first two inputs

    list.flipEnablement(1); // the second pair moves the input there
    EXPECT_EQ(activeInputs(rig), bits({2, 3}));
    list.flipEnablement(0);
    EXPECT_EQ(activeInputs(rig), bits({0, 1}));

    list.flipEnablement(0); // the minimum is 0: the last pair turns off
    EXPECT_TRUE(rig.manager().getAudioDeviceSetup().inputChannels.isZero());
    list.flipEnablement(1);
    EXPECT_EQ(activeInputs(rig), bits({2, 3}));
}

TEST(ChannelList, ALoneLastChannelTurnsOnAlone)
{
    DeviceRig rig;
    rig.processor.initializeDeviceManager();
    rig.choose(fxpaneltest::recorderName);
    ChannelSelectorListBox list(rig.manager(), 0, 2, true);
    DeviceRig::settle();

    list.flipEnablement(1); // the whole first pair goes
    EXPECT_EQ(activeInputs(rig), bits({2}));
    EXPECT_EQ(list.getItems(), juce::StringArray({"Left + Right", "Aux"}));
}

TEST(ChannelList, SingleChannelsWithoutPairs)
{
    DeviceRig rig;
    rig.processor.initializeDeviceManager();
    ChannelSelectorListBox list(rig.manager(), 1, 2, false);
    DeviceRig::settle();
    EXPECT_EQ(list.getItems(), juce::StringArray({"Input 1", "Input 2", "Input 3", "Input 4"}));

    list.flipEnablement(3); // past the maximum: the lowest channel below it goes
    EXPECT_EQ(activeInputs(rig), bits({1, 3}));
    list.flipEnablement(1);
    EXPECT_EQ(activeInputs(rig), bits({3}));
    list.flipEnablement(3); // at the minimum nothing turns off
    EXPECT_EQ(activeInputs(rig), bits({3}));
}

TEST(ChannelList, SetBitKeepsTheCountWithinTheLimits)
{
    DeviceRig rig;
    ChannelSelectorListBox list(rig.manager(), 0, 2, true);
    auto channels = bits({4, 5});
    list.setBit(channels, 1, true); // the lowest enabled channel lies above: the highest goes
    EXPECT_EQ(channels, bits({1, 4}));
    list.setBit(channels, 6, true); // the lowest enabled channel lies below: it goes
    EXPECT_EQ(channels, bits({4, 6}));
    list.setBit(channels, 6, true); // already on
    EXPECT_EQ(channels, bits({4, 6}));
}
