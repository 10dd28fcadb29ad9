/*
 * A list box of the current audio device's input channels, one row per channel or per stereo pair,
 * with a tick showing whether the device setup has them on. Clicking a row flips its channels in
 * the device manager's setup while setBit keeps the count on within minNumber .. maxNumber. It
 * listens to the device manager and rebuilds its rows only when the device or the channel names
 * change. Ticks are read from the setup at every paint, so they follow changes made elsewhere.
 */
#include "ChannelSelectorListBox.h"

#include "Fonts.h"

ChannelSelectorListBox::ChannelSelectorListBox(juce::AudioDeviceManager& manager, int minimum, int maximum,
                                               bool stereoPairs)
    : juce::ListBox({}, nullptr), deviceManager(manager), minNumber(minimum), maxNumber(maximum),
      useStereoPairs(stereoPairs)
{
    setModel(this);
    deviceManager.addChangeListener(this);
    // Fills the rows at once, before any change message arrives.
    changeListenerCallback(nullptr);
}

ChannelSelectorListBox::~ChannelSelectorListBox()
{
    deviceManager.removeChangeListener(this);
}

void ChannelSelectorListBox::changeListenerCallback(juce::ChangeBroadcaster*)
{
    // Repaints on every change, since the enabled channels can change while the device and names
    // stay the same.
    repaint();
    auto* device = deviceManager.getCurrentAudioDevice();

    juce::StringArray names;
    if (device != nullptr)
    {
        const auto channels = device->getInputChannelNames();
        if (useStereoPairs)
        {
            // Channels 0 + 1, 2 + 3 and so on; with five channels the fifth stands alone, giving
            // three rows.
            for (int i = 0; i < channels.size(); i += 2)
                names.add(i + 1 < channels.size() ? getNameForChannelPair(channels[i], channels[i + 1])
                                                  : channels[i].trim());
        }
        else
        {
            names = channels;
        }
    }

    // A new device can take the place of the old one at the same address: the names decide as well.
    if (device == currentDevice && names == items)
        return;
    currentDevice = device;
    items = names;
    updateContent();
}

juce::String ChannelSelectorListBox::getNameForChannelPair(const juce::String& name1,
                                                           const juce::String& name2) const
{
    juce::String common;
    // Takes the longest proper prefix of name1 that starts name2 too, case-insensitively, trying
    // the longest first.
    for (int length = name1.length() - 1; length > 0; --length)
    {
        const auto prefix = name1.substring(0, length);
        if (prefix.equalsIgnoreCase(name2.substring(0, length)))
        {
            common = prefix;
            break;
        }
    }
    // The names part only at a space: "Input 11" and "Input 12" share "Input ", not "Input 1".
    while (common.isNotEmpty() && !juce::CharacterFunctions::isWhitespace(common.getLastCharacter()))
        common = common.dropLastCharacters(1);

    // "Input 11" and "Input 12" give "Input 11 + 12".
    return name1.trim() + " + " + name2.substring(common.length()).trim();
}

int ChannelSelectorListBox::getNumRows()
{
    return items.size();
}

void ChannelSelectorListBox::listBoxItemClicked(int row, const juce::MouseEvent&)
{
    if (juce::isPositiveAndBelow(row, items.size()))
        flipEnablement(row);
}

void ChannelSelectorListBox::flipEnablement(int row) const
{
    auto config = deviceManager.getAudioDeviceSetup();
    // The setup is switched to the explicit channel bits set below.
    config.useDefaultInputChannels = false;
    auto& channels = config.inputChannels;

    if (useStereoPairs)
    {
        const int first = 2 * row;
        // A pair is turned on only when both its channels are off; a click on a pair with either
        // channel on turns both off.
        const bool turnOn = !channels[first] && !channels[first + 1];
        // Both bits, also for a lone last channel: turning on a pair then turns off both channels of the pair
        // that was on. The device ignores a bit it has no channel for.
        setBit(channels, first + 1, turnOn);
        setBit(channels, first, turnOn);
    }
    else
    {
        setBit(channels, row, !channels[row]);
    }

    deviceManager.setAudioDeviceSetup(config, true);
}

void ChannelSelectorListBox::setBit(juce::BigInteger& channels, int index, bool value) const
{
    // Counted before the change, so the limits apply to the channels on now.
    const int numOn = channels.countNumberOfSetBits();
    if (channels[index] == value)
        return;

    if (value)
    {
        // At the maximum one channel goes first: the lowest if it lies below index, else the
        // highest. With maximum 2 and {3, 5} on, turning on 1 drops 5, giving {1, 3}; turning on 7
        // drops 3, giving {5, 7}.
        if (numOn >= maxNumber)
        {
            const int lowest = channels.findNextSetBit(0);
            channels.clearBit(lowest >= 0 && lowest < index ? lowest : channels.getHighestBit());
        }
        channels.setBit(index);
    }
    else if (numOn > minNumber)
    {
        channels.clearBit(index);
    }
}

bool ChannelSelectorListBox::isRowOn(int row) const
{
    const auto channels = deviceManager.getAudioDeviceSetup().inputChannels;
    // A pair shows as on when either of its channels is on.
    return useStereoPairs ? channels[2 * row] || channels[2 * row + 1] : channels[row];
}

void ChannelSelectorListBox::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool)
{
    if (!juce::isPositiveAndBelow(row, items.size()))
        return;

    auto area =
        juce::Rectangle<float>(0.0f, 0.0f, (float)width, (float)height).reduced(0.04f * (float)height);
    // A square tick area on the left, then a gap of 30 % of the remaining height before the text.
    const auto tickArea = area.removeFromLeft(area.getHeight());
    area.removeFromLeft(0.3f * area.getHeight());

    // The look-and-feel draws a tick box into its button's own bounds: draw it at the tick area's place.
    juce::ToggleButton tick;
    tick.setBounds(tickArea.toNearestInt());
    {
        juce::Graphics::ScopedSaveState state(g);
        g.setOrigin(tick.getPosition());
        getLookAndFeel().drawTickBox(g, tick, 0.0f, 0.0f, 0.0f, 0.0f, isRowOn(row), true, false, false);
    }

    g.setColour(findColour(juce::ListBox::textColourId));
    g.setFont(getInter().withHeight(0.85f * area.getHeight()));
    // The last argument makes drawText end text that does not fit with an ellipsis.
    g.drawText(items[row], area, juce::Justification::centredLeft, true);
}
