/*
 * Polls the input level on a timer and draws it with the look-and-feel's level meter.
 */
#include "DeviceLevelMeter.h"

#include "CustomLookAndFeel.h"

#include <cmath>

DeviceLevelMeter::DeviceLevelMeter(juce::AudioDeviceManager& manager)
    : deviceManager(manager), inputLevelGetter(manager.getInputLevelGetter())
{
    startTimerHz(20);
}

bool DeviceLevelMeter::isVisibleWithParents() const
{
    for (auto* c = static_cast<const juce::Component*>(this); c != nullptr; c = c->getParentComponent())
        if (!c->isVisible())
            return false;
    return true;
}

void DeviceLevelMeter::timerCallback()
{
    // A hidden meter neither reads the level nor repaints.
    if (!isVisibleWithParents())
        return;

    const auto newLevel = (float)inputLevelGetter->getCurrentLevel();
    // Changes of 0.005 or less keep the old level, so small jitter does not move the meter.
    if (std::abs(newLevel - level) > 0.005f)
        level = newLevel;

    auto* device = deviceManager.getCurrentAudioDevice();
    // If no device is open or no input channel is on, the level is 0 whatever the reading was.
    if (device == nullptr || !device->isOpen() || deviceManager.getAudioDeviceSetup().inputChannels.isZero())
        level = 0.0f;
    repaint();
}

void DeviceLevelMeter::paint(juce::Graphics& g)
{
    // The cube root spreads quiet levels over more of the meter; a level of 0 stays 0.
    const float shown = level > 0.0f ? std::exp(std::log(level) / 3.0f) : 0.0f;
    // For example, a level of 0.001 is drawn as 0.1.
    lnf.drawLevelMeter(g, getWidth(), getHeight(), shown);
}
