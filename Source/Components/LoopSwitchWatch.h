#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <vector>

/** Hears a few switch parameters on whatever thread changes them and reports each change on the message
    thread: at once when the change is made there, otherwise posted (without allocating, so the host's
    automation may change a switch on its audio thread). The report says whether a restore of a saved state
    made the change, so that a rule meant for the user's switching leaves a restore alone. */
class LoopSwitchWatch final : private juce::AudioProcessorParameter::Listener, private juce::AsyncUpdater
{
public:
    LoopSwitchWatch(std::initializer_list<juce::AudioProcessorParameter*> switches,
                    std::function<void(bool byRestore)> onChange);
    ~LoopSwitchWatch() override;

private:
    void parameterValueChanged(int, float) override;
    void parameterGestureChanged(int, bool) override {}
    void handleAsyncUpdate() override;

    std::vector<juce::AudioProcessorParameter*> parameters;
    std::function<void(bool)> changed;
    /** A restore changed a switch since the last report. */
    std::atomic<bool> restored{false};

    JUCE_DECLARE_NON_COPYABLE(LoopSwitchWatch)
};
