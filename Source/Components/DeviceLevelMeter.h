#pragma once

#include "CustomComponent.h"

#include <juce_audio_devices/juce_audio_devices.h>

/** The recording input's level, polled 20 times a second while the meter is visible. */
class DeviceLevelMeter : public CustomComponent, public juce::Timer
{
public:
    explicit DeviceLevelMeter(juce::AudioDeviceManager& deviceManager);

    void timerCallback() override;
    void paint(juce::Graphics& g) override;

    /** The level shown: the input's peak level, 0 while no input is open. */
    float getLevel() const noexcept { return level; }

private:
    /** Visible itself and inside visible parents (a window is not needed). */
    bool isVisibleWithParents() const;

    juce::AudioDeviceManager& deviceManager;
    /** Holding it makes the manager measure the input level. */
    juce::AudioDeviceManager::LevelMeter::Ptr inputLevelGetter;
    float level = 0.0f;
};
