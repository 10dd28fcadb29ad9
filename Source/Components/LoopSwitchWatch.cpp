#include "LoopSwitchWatch.h"

#include "../RestoringState.h"

LoopSwitchWatch::LoopSwitchWatch(std::initializer_list<juce::AudioProcessorParameter*> switches,
                                 std::function<void(bool)> onChange)
    : parameters(switches), changed(std::move(onChange))
{
    for (auto* parameter : parameters)
        parameter->addListener(this);
}

LoopSwitchWatch::~LoopSwitchWatch()
{
    for (auto* parameter : parameters)
        parameter->removeListener(this);
    cancelPendingUpdate();
}

void LoopSwitchWatch::parameterValueChanged(int, float)
{
    if (RestoringState::onThisThread())
        restored.store(true);
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        cancelPendingUpdate();
        handleAsyncUpdate();
    }
    else
    {
        triggerAsyncUpdate();
    }
}

void LoopSwitchWatch::handleAsyncUpdate()
{
    // A restore that is still under way on another thread may have changed a switch that this report
    // already sees, before its own mark arrives.
    changed(restored.exchange(false) || RestoringState::anywhere());
}
