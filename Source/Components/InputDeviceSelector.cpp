/*
 * Shows the audio device manager's input settings in a themed panel and writes the user's choices
 * back to it. Every combo box funnels into settingsChanged, which builds an AudioDeviceSetup from
 * the boxes and hands it to the manager. The manager's change broadcast then lands in
 * changeListenerCallback, which refreshes the type and device boxes through showTypeAndDevice,
 * refills the rate and buffer lists from the open device and reruns updateEnablement. Display
 * updates use dontSendNotification so they never loop back into settingsChanged. The listener is
 * registered in the constructor and removed in the destructor.
 */
#include "InputDeviceSelector.h"

#include "CustomLookAndFeel.h"
#include "Fonts.h"

#include <cmath>

InputDeviceSelector::InputDeviceSelector(juce::AudioDeviceManager& manager, int minInputChannels,
                                         int maxInputChannels, bool useStereoPairs)
    : deviceManager(manager), levelMeter(manager),
      channelList(manager, minInputChannels, maxInputChannels, useStereoPairs)
{
    titleLabel.setJustificationType(juce::Justification::centred);
    for (auto* label :
         {&titleLabel, &typeLabel, &deviceLabel, &channelsLabel, &sampleRateLabel, &bufferSizeLabel})
        addAndMakeVisible(label);
    noDeviceLabel.setJustificationType(juce::Justification::centred);
    // The no-device line stays hidden until changeListenerCallback finds no open device.
    addChildComponent(noDeviceLabel);

    // Listing the audio systems scans for devices; it opens none.
    const auto& types = deviceManager.getAvailableDeviceTypes();
    // Item ids are index + 1 because a combo box reserves id 0 for no selection; showTypeAndDevice
    // and settingsChanged add or subtract that 1.
    for (int i = 0; i < types.size(); ++i)
        typeBox.addItem(types[i]->getTypeName(), i + 1);
    typeBox.setTextWhenNoChoicesAvailable("No devices available");

    for (auto* box : {&typeBox, &deviceBox, &sampleRateBox, &bufferSizeBox})
    {
        box->onChange = [this] { settingsChanged(); };
        addAndMakeVisible(box);
    }
    addAndMakeVisible(levelMeter);
    addAndMakeVisible(channelList);

    deviceManager.addChangeListener(this);
    // Show what the manager holds now, a device that an earlier window opened included; nothing is applied
    // until the user chooses something.
    if (deviceManager.getCurrentAudioDevice() != nullptr)
        changeListenerCallback(&deviceManager);
    else
    {
        showTypeAndDevice();
        updateEnablement();
    }
}

InputDeviceSelector::~InputDeviceSelector()
{
    deviceManager.removeChangeListener(this);
}

void InputDeviceSelector::showTypeAndDevice()
{
    const auto& types = deviceManager.getAvailableDeviceTypes();
    auto* type = deviceManager.getCurrentDeviceTypeObject();
    // indexOf gives -1 for a null type or one not in the list, so the id becomes 0 and the box
    // shows no selection.
    typeBox.setSelectedId(types.indexOf(type) + 1, juce::dontSendNotification);

    // getDeviceNames(true) lists the input devices of the type.
    const auto names = type != nullptr ? type->getDeviceNames(true) : juce::StringArray();
    juce::StringArray shown;
    for (int i = 0; i < deviceBox.getNumItems(); ++i)
        shown.add(deviceBox.getItemText(i));
    // The list is rebuilt only when its names differ, so an unchanged list is not cleared on every
    // broadcast.
    if (shown != names)
    {
        deviceBox.clear(juce::dontSendNotification);
        deviceBox.addItemList(names, 1);
    }
    // An input name that is not listed gives id 0, an empty selection.
    deviceBox.setSelectedId(names.indexOf(deviceManager.getAudioDeviceSetup().inputDeviceName) + 1,
                            juce::dontSendNotification);
}

void InputDeviceSelector::settingsChanged()
{
    // Without a device type there is nothing to apply.
    auto* type = deviceManager.getAvailableDeviceTypes()[typeBox.getSelectedId() - 1];
    // With nothing selected the index is -1, and OwnedArray's operator[] gives nullptr for an
    // out-of-range index.
    if (type == nullptr)
        return;

    auto setup = deviceManager.getAudioDeviceSetup();
    bool typeChanged = false;
    // An empty device box counts as a type change, so the box gets filled even when the manager
    // already uses the chosen type; switching refills the device list and picks its first entry.
    if (type->getTypeName() != deviceManager.getCurrentAudioDeviceType() || deviceBox.getNumItems() == 0)
    {
        deviceManager.setCurrentAudioDeviceType(type->getTypeName(), true);
        deviceBox.clear(juce::dontSendNotification);
        deviceBox.addItemList(type->getDeviceNames(true), 1);
        deviceBox.setSelectedId(1, juce::dontSendNotification);
        typeChanged = true;
    }

    // A new type always resets the input to the box's first device with default channels, even if
    // the name happens to match.
    if (setup.inputDeviceName != deviceBox.getText() || typeChanged)
    {
        setup.inputDeviceName = deviceBox.getText();
        setup.useDefaultInputChannels = true;
    }

    // A new type starts from its device's own rate and buffer size.
    if (!typeChanged)
    {
        // The rate and buffer boxes use the values themselves as item ids, so a selected id of
        // 48000 means 48000 hz; id 0 means nothing is chosen and leaves the setup's value alone.
        if (const int rate = sampleRateBox.getSelectedId(); rate != 0 && rate != (int)setup.sampleRate)
            setup.sampleRate = rate;
        if (const int size = bufferSizeBox.getSelectedId(); size != 0 && size != setup.bufferSize)
            setup.bufferSize = size;
    }

    // A failure shows in the controls and in the no-device line.
    deviceManager.setAudioDeviceSetup(setup, true);
    updateEnablement();
}

void InputDeviceSelector::updateEnablement()
{
    deviceBox.setEnabled(deviceBox.getNumItems() > 0);
    // Rate and buffer size only become choosable for a known device with at least one input
    // channel switched on.
    const bool inputsOn =
        currentDevice != nullptr && !deviceManager.getAudioDeviceSetup().inputChannels.isZero();
    sampleRateBox.setEnabled(sampleRateBox.getNumItems() > 0 && inputsOn);
    bufferSizeBox.setEnabled(bufferSizeBox.getNumItems() > 0 && inputsOn);
    levelMeter.setEnabled(currentDevice != nullptr);
    // The channel list is hidden, not just disabled, when no device is held.
    channelList.setVisible(currentDevice != nullptr);
}

void InputDeviceSelector::changeListenerCallback(juce::ChangeBroadcaster*)
{
    auto* device = deviceManager.getCurrentAudioDevice();
    noDeviceLabel.setVisible(device == nullptr);
    showTypeAndDevice();
    // With no open device, the rate and buffer lists keep their last contents and enablement is
    // not rerun.
    if (device == nullptr)
        return;

    // currentDevice is only ever set here, and only to a non-null device.
    currentDevice = device;
    deviceBox.setText(device->getName(), juce::dontSendNotification);

    // The current rate's text selects its item; a rate that no item shows selects none.
    sampleRateBox.clear(juce::dontSendNotification);
    // Each rate's item id is the rate truncated to an int, which settingsChanged reads back as the
    // chosen rate.
    for (const auto rate : device->getAvailableSampleRates())
        sampleRateBox.addItem(juce::String(rate) + " hz", (int)rate);
    sampleRateBox.setText(juce::String((int)device->getCurrentSampleRate()) + " hz",
                          juce::dontSendNotification);

    bufferSizeBox.clear(juce::dontSendNotification);
    for (const auto size : device->getAvailableBufferSizes())
        bufferSizeBox.addItem(juce::String(size), size);
    // Buffer sizes use the size as both text and id, so setText selects the matching item when the
    // device's current size is listed.
    bufferSizeBox.setText(juce::String(device->getCurrentBufferSizeSamples()), juce::dontSendNotification);

    updateEnablement();
}

void InputDeviceSelector::paint(juce::Graphics& g)
{
    const auto theme = getTheme();
    // The veil fills the whole area first, so it shows at the panel's rounded corners.
    g.fillAll(theme.veil);
    g.setColour(theme.panel);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 5.0f);
}

void InputDeviceSelector::resized()
{
    const auto bounds = getLocalBounds().toFloat();
    const float width = bounds.getWidth();
    // Rows and gaps scale with the height, margins with the width: a 400 by 500 panel gets
    // 35-pixel rows, 17.5-pixel gaps and an inner area 304 wide and 460 tall at (48, 20).
    const float rowHeight = 0.07f * bounds.getHeight();
    const float rowGap = 0.035f * bounds.getHeight();

    auto inner = bounds.reduced(0.12f * width, 0.05f * width);
    const float innerWidth = inner.getWidth();
    const auto inter = [](float height) { return getInter().withHeight(height); };
    const auto place = [](juce::Component& c, juce::Rectangle<float> area)
    { c.setBounds(area.toNearestInt()); };

    const float titleHeight = 0.1f * inner.getHeight();
    place(titleLabel, inner.removeFromTop(titleHeight));
    titleLabel.setFont(inter(titleHeight));

    inner.removeFromTop(0.25f * rowGap);
    const float noDeviceHeight = std::round(0.665f * rowHeight);
    place(noDeviceLabel, inner.removeFromTop(noDeviceHeight));
    noDeviceLabel.setFont(inter(noDeviceHeight));

    const auto labelFont = inter(std::round(0.95f * rowHeight));
    // fieldRow consumes inner by reference, so rows are laid out top to bottom in call order; each
    // call takes a gap, puts the label in the row's left quarter and returns the rest of the row.
    const auto fieldRow = [&](juce::Label& label)
    {
        inner.removeFromTop(rowGap);
        auto row = inner.removeFromTop(rowHeight);
        place(label, row.removeFromLeft(0.25f * innerWidth));
        label.setFont(labelFont);
        return row;
    };

    const auto typeRow = fieldRow(typeLabel);
    // Boxes are 1.2 rows tall measured from the row's top, so they reach into the gap below.
    place(typeBox, typeRow.withHeight(1.2f * rowHeight));

    auto deviceRow = fieldRow(deviceLabel);
    place(deviceBox, deviceRow.removeFromLeft(0.56f * innerWidth).withHeight(1.2f * rowHeight));
    place(levelMeter, deviceRow.removeFromRight(0.15f * innerWidth));

    inner.removeFromTop(rowGap);
    auto channelArea = inner.removeFromTop(5.0f * rowHeight);
    place(channelsLabel, channelArea.removeFromLeft(0.25f * innerWidth).withHeight(rowHeight));
    channelsLabel.setFont(labelFont);
    place(channelList, channelArea);
    // The channel area is five rows tall, and the list's own row height matches the field rows.
    channelList.setRowHeight((int)std::round(rowHeight));

    inner.removeFromTop(rowGap);
    const float lastRowHeight = 0.7f * rowHeight;
    auto lastRow = inner.removeFromTop(lastRowHeight);
    const auto smallFont = inter(std::round(0.95f * lastRowHeight));
    const float boxHeight = 1.2f * lastRowHeight;
    // The last row's fractions, 22.5 + 22.5 + 5 + 25 + 25 percent, use the full inner width.
    place(sampleRateLabel, lastRow.removeFromLeft(0.225f * innerWidth));
    place(sampleRateBox, lastRow.removeFromLeft(0.225f * innerWidth).withHeight(boxHeight));
    lastRow.removeFromLeft(0.05f * innerWidth);
    place(bufferSizeLabel, lastRow.removeFromLeft(0.25f * innerWidth));
    place(bufferSizeBox, lastRow.removeFromLeft(0.25f * innerWidth).withHeight(boxHeight));
    sampleRateLabel.setFont(smallFont);
    bufferSizeLabel.setFont(smallFont);
}

void InputDeviceSelector::lookAndFeelChanged()
{
    const auto theme = getTheme();
    noDeviceLabel.setColour(juce::Label::textColourId, theme.accent);
    // Each box gets the panel colour as its CustomLookAndFeel backdrop colour, refreshed whenever
    // the theme changes.
    for (auto* box : {&typeBox, &deviceBox, &sampleRateBox, &bufferSizeBox})
        box->setColour(CustomLookAndFeel::backdropColourId, theme.panel);
}
